/*
 * Writes whole HTTP answers in a fixed order: status line, headers, then body. WriteError and
 * WriteJson both go through WriteAnswer, so JSON answers carry the same protective headers and are
 * never stored by a cache.
 */
#include "web/http_answer.h"

#include <QJsonDocument>

namespace kelvora {

void WriteAnswer(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
                 const QByteArray& contentType, const QByteArray& body, Caching caching,
                 const HttpHeaders& extra) {
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", contentType);
    // Counted in bytes of the encoded body, not characters, as HTTP requires.
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    // no-cache lets a copy be kept but has it checked with the server before reuse; 86400 s is one
    // day.
    responder.writeHeader("Cache-Control", caching == Caching::Never        ? "no-store"
                                           : caching == Caching::Revalidate ? "no-cache"
                                                                            : "max-age=86400");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("X-Frame-Options", "DENY");
    for (const auto& [name, value] : extra)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}

// The reason goes through Qt's JSON, so quotes in it are escaped: {"error":"..."}.
void WriteError(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
                const QString& why, const HttpHeaders& extra) {
    WriteAnswer(
        responder, status, "application/json",
        QJsonDocument(QJsonObject{{QStringLiteral("error"), why}}).toJson(QJsonDocument::Compact),
        Caching::Never, extra);
}

void WriteJson(QHttpServerResponder& responder, QHttpServerResponder::StatusCode status,
               const QJsonObject& json) {
    WriteAnswer(responder, status, "application/json",
                QJsonDocument(json).toJson(QJsonDocument::Compact), Caching::Never);
}

} // namespace kelvora
