#pragma once

// A test's web server on 127.0.0.1 and its HTTP client: the server started at
// a free port with its token file where the test says, the token read back,
// and one request's answer.
#include "remote/support/remote_rig.h"
#include "web/web_remote.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kelvora::test {

struct WebAnswer {
    int Status = 0;
    QByteArray Body;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// Plain HTTP on 127.0.0.1 at a port the system chooses; the error, empty
// once it listens.
inline QString StartOnLoopback(WebRemote& web, const QString& tokenFile) {
    return web.Start(
        WebOptions{ListenAddress{QHostAddress(QHostAddress::LocalHost), 0}, false, {}, {}},
        tokenFile, {});
}

inline QByteArray ReadToken(const QString& tokenFile) {
    QFile token(tokenFile);
    token.open(QIODevice::ReadOnly);
    return token.readAll().trimmed();
}

// One request with a JSON body, with the token when one is given.
inline WebAnswer AskWeb(QNetworkAccessManager& client, const QUrl& url, const QByteArray& method,
                        const QByteArray& body, const QByteArray& token) {
    QNetworkRequest request(url);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = client.sendCustomRequest(request, method, body);
    PumpUntil([reply] { return reply->isFinished(); }, 10'000);
    WebAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     reply->readAll(), reply->error()};
    reply->deleteLater();
    return answer;
}

} // namespace kelvora::test
