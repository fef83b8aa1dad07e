// The run's state files: where they are, written whole, read as from outside.
#include "program/state_file.h"

#include "outside_file/outside_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kelvora {

QString StateFilePath(const QString& fileName) {
    // $XDG_STATE_HOME, as the XDG base directories have it (Qt 6.4 knows no
    // state location).
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    return folder + QStringLiteral("/kelvora/") + fileName;
}

std::string ReplaceStateFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes a file beside it, syncs it to disk on commit and
    // renames it into place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
        return path.toStdString() + ": cannot be written: " + file.errorString().toStdString();
    return {};
}

std::optional<QByteArray> ReadStateFile(const QString& path, qint64 maxBytes, std::string& error) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const OutsideFileBytes file = ReadOutsideFile(QFile::encodeName(path).toStdString(),
                                                  static_cast<std::uint64_t>(maxBytes));
    if (!file.Bytes) {
        error = path.toStdString() + ": cannot be read: " + file.Error;
        return std::nullopt;
    }
    return QByteArray::fromStdString(*file.Bytes);
}

} // namespace kelvora
