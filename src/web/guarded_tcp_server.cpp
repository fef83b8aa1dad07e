#include "web/guarded_tcp_server.h"

#include "web/plain_client_socket.h"
#include "web/tls_client_socket.h"
#include "web/web_log.h"

#include <sys/socket.h>
#include <unistd.h>

namespace kelvora {

namespace {

QHostAddress PeerOf(qintptr handle) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) !=
        0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

} // namespace

GuardedTcpServer::GuardedTcpServer(std::optional<QSslConfiguration> tls, const Limits& limits,
                                   QObject* parent)
    : QTcpServer(parent), m_tls(std::move(tls)), m_limits(limits), m_places(limits.Places) {}

void GuardedTcpServer::incomingConnection(qintptr handle) {
    const QHostAddress peer = PeerOf(handle);
    std::optional<ConnectionPlaces::Place> place = m_places.Take(peer);
    if (!place) {
        if (!m_refusing)
            qCInfo(WebLog).noquote()
                << "a connection from" << peer.toString() << "is refused:"
                << (ConnectionPlaces::OwnLoopback(peer) || m_places.Taken() >= m_limits.Places.Total
                        ? QStringLiteral("all %1 places are taken").arg(m_limits.Places.Total)
                        : QStringLiteral("its address has all the places it may have"))
                << "(further refusals are not logged until one is taken)";
        m_refusing = true;
        ::close(static_cast<int>(handle));
        return;
    }
    m_refusing = false;
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto* tls = new TlsClientSocket(this);
        if (!tls->setSocketDescriptor(handle)) {
            delete tls;
            ::close(static_cast<int>(handle));
            return;
        }
        socket = tls;
    } else {
        auto* plain = new PlainClientSocket(this);
        if (!plain->setSocketDescriptor(handle)) {
            delete plain;
            ::close(static_cast<int>(handle));
            return;
        }
        socket = plain;
    }
    // Its place goes with the socket, whoever deletes it.
    auto* guard = new ConnectionGuard(*socket, m_limits.Connection, std::move(*place));
    if (!m_tls) {
        addPendingConnection(socket);
        guard->FollowServer();
        return;
    }
    auto* tls = static_cast<QSslSocket*>(socket);
    tls->setSslConfiguration(*m_tls);
    connect(tls, &QSslSocket::encrypted, this, [this, tls, guard] {
        addPendingConnection(tls);
        guard->FollowServer();
    });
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
