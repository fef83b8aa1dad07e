#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QJsonObject>

#include <utility>
#include <vector>

namespace kelvora {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// How long an answer may be kept: the API's and the metrics' never (they are
// now, and they may be private), the page's until asked again, an installed
// library's for a day.
enum class Caching { Never, Revalidate, Day };

// Writes one whole answer with the headers every answer has: its type and
// length, Cache-Control, no sniffing of types, no referrer, no framing by
// other sites. No Access-Control-Allow-Origin: no other site's script may
// read any of it.
void WriteAnswer(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
                 const QByteArray& contentType, const QByteArray& body, Caching caching,
                 const HttpHeaders& extra = {});

// {"error": why} with `status`, never cached.
void WriteError(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
                const QString& why, const HttpHeaders& extra = {});

void WriteJson(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
               const QJsonObject& json);

} // namespace kelvora
