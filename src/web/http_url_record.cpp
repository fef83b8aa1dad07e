/*
 * Keeps the page's address in a one-line file and reads it back. A reader finds the old record or
 * the new one, not a half-written one, and HttpUrlRecordText alone decides whether what was read
 * is a record.
 */
#include "web/http_url_record.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {

QString HttpUrlRecordPath(const QString& controlSocketPath) {
    return QFileInfo(controlSocketPath).absolutePath() + QStringLiteral("/http-url");
}

bool WriteHttpUrlRecord(const QString& path, const QString& url, QString& error) {
    QSaveFile file(path);
    // The mode is set before the address is written, and a failure at any step before the rename
    // leaves the file at `path` as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(url.toUtf8() + '\n') < 0 || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> ReadHttpUrlRecord(const QString& path) {
    // Opened without waiting, and read only when it is a file: a FIFO in its
    // place would hold up --list and kelvora-cli.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    QFile file;
    // The QFile owns the descriptor only once its open succeeds; until then it is closed here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte beyond the limit is asked for, so that a longer file shows as too long instead of
    // being cut to a fitting 512.
    return HttpUrlRecordText(file.read(MaxHttpUrlRecordBytes + 1));
}

std::optional<QString> HttpUrlRecordText(QByteArray text) {
    if (text.size() > MaxHttpUrlRecordBytes || !text.endsWith('\n'))
        return std::nullopt;
    text.chop(1);
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    // A fragment is refused because BookmarkUrl appends its own.
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")) ||
        url.host().isEmpty() || url.hasFragment() || text.contains('\n'))
        return std::nullopt;
    return QString::fromUtf8(text);
}

QString BookmarkUrl(const QString& url, const QByteArray& token) {
    return url + QStringLiteral("#token=") + QString::fromLatin1(token);
}

} // namespace kelvora
