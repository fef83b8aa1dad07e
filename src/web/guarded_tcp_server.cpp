/*
 * Admits connections for the HTTP server: each one is counted, given its guard, and then queued
 * with addPendingConnection, at once for plain TCP or after the handshake for TLS. The guard is
 * attached before the handshake starts, so its deadline covers that as well.
 */
#include "web/guarded_tcp_server.h"

#include "web/web_log.h"

#include <QSslSocket>

#include <unistd.h>

namespace kelvora {

GuardedTcpServer::GuardedTcpServer(std::optional<QSslConfiguration> tls, const Limits& limits,
                                   QObject* parent)
    : QTcpServer(parent), m_tls(std::move(tls)), m_limits(limits) {}

void GuardedTcpServer::incomingConnection(qintptr handle) {
    // With a limit of 256, the 257th socket is closed before any object is made for it.
    if (m_open >= m_limits.MaxConnections) {
        qCInfo(WebLog) << "more than" << m_limits.MaxConnections
                       << "connections at once: a new one is refused";
        ::close(static_cast<int>(handle));
        return;
    }
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(static_cast<int>(handle));
        return;
    }
    ++m_open;
    // The place is freed when the socket object is destroyed, not when it disconnects, so whoever
    // takes the socket must delete it.
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    // A connection closed before the server took it is the server's no more.
    new ConnectionGuard(*socket, m_limits.Connection);
    if (!m_tls) {
        addPendingConnection(socket);
        return;
    }
    auto* tls = static_cast<QSslSocket*>(socket);
    tls->setSslConfiguration(*m_tls);
    connect(tls, &QSslSocket::encrypted, this, [this, tls] { addPendingConnection(tls); });
    // A socket whose handshake fails is never queued, so nobody else would delete it and its place
    // would stay taken.
    connect(tls, &QAbstractSocket::disconnected, tls, [tls] {
        if (!tls->isEncrypted())
            tls->deleteLater();
    });
    connect(tls, &QSslSocket::sslErrors, tls, [tls](const QList<QSslError>& errors) {
        qCInfo(WebLog).noquote() << "a TLS handshake from" << tls->peerAddress().toString()
                                 << "failed:"
                                 << (errors.isEmpty() ? QString() : errors.first().errorString());
    });
    tls->startServerEncryption();
}

} // namespace kelvora
