#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace kelvora {

// A file of the run's own state, kept for its next start:
// $XDG_STATE_HOME/kelvora/<fileName>.
QString StateFilePath(const QString& fileName);

// Replaces the file whole: written beside it, synced to disk and renamed into
// place, so a crash leaves the old text or the new one. An empty string, or
// why not in a sentence naming the file.
std::string ReplaceStateFile(const QString& path, const QByteArray& bytes);

// The file's bytes; none when there is no file, or, with `error` naming the
// file, when it cannot be read or is larger than `maxBytes`. It is read as any
// file from outside: something else in its place cannot hold the start.
std::optional<QByteArray> ReadStateFile(const QString& path, qint64 maxBytes, std::string& error);

} // namespace kelvora
