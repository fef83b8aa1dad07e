#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvora {

// A running Kelvora serving its web page keeps the page's address in a file
// beside its control socket (`http-url`, 0600), so that kelvora-cli finds the
// page of the run it names. The address holds no token.
QString HttpUrlRecordPath(const QString& controlSocketPath);

// Writes `url` to `path` whole (written aside, then renamed); false with the
// system's reason in `error`.
bool WriteHttpUrlRecord(const QString& path, const QString& url, QString& error);

// The address in `path`: an http:// or https:// URL on one line; nothing
// when there is no file or it holds something else.
std::optional<QString> ReadHttpUrlRecord(const QString& path);
// The same from the record's text, read by whoever opened it.
std::optional<QString> HttpUrlRecordText(QByteArray text);
// The longest record; a longer one is none of ours.
inline constexpr qint64 MaxHttpUrlRecordBytes = 512;

// The page's address with the token in its fragment, for a bookmark: the
// fragment never leaves the browser, so the token reaches no server's log.
QString BookmarkUrl(const QString& url, const QByteArray& token);

} // namespace kelvora
