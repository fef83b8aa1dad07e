#include "web/http_url_record.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace kelvora {

QString HttpUrlRecordPath(const QString& controlSocketPath) {
    return QFileInfo(controlSocketPath).absolutePath() + QStringLiteral("/http-url");
}

bool WriteHttpUrlRecord(const QString& path, const QString& url, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(url.toUtf8() + '\n') < 0 || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> ReadHttpUrlRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return HttpUrlRecordText(file.read(MaxHttpUrlRecordBytes + 1));
}

std::optional<QString> HttpUrlRecordText(QByteArray text) {
    if (text.size() > MaxHttpUrlRecordBytes || !text.endsWith('\n'))
        return std::nullopt;
    text.chop(1);
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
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
