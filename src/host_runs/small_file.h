#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvora {

// The whole of the record at `path` when it is a regular file of this user
// of at most `maxBytes`; nothing otherwise (none there, a FIFO, a device or
// a link in its place, another user's, longer). Never blocks: the file is
// opened without waiting for a writer and is not followed through a link.
std::optional<QByteArray> ReadSmallOwnFile(const QString& path, qsizetype maxBytes);

// Replaces the file at `path` whole with `bytes`, mode 0600: written beside
// it (PATH.new) and renamed into place, so a reader sees the old text or the
// new one. With `durable`, synced to disk before the rename and the folder
// after it. Empty, or why not in a sentence that names the file.
QString ReplaceFile(const QString& path, const QByteArray& bytes, bool durable = false,
                    int mode = 0600);

} // namespace kelvora
