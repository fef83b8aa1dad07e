#include "web/connection_guard.h"

#include "web/web_log.h"

#include <QTcpSocket>

namespace kelvora {

namespace {

// The one answer written here rather than by the HTTP server: a request that
// grows past the limit is cut off before it is whole, when the server has no
// request object to answer with.
constexpr char TooLarge[] = "HTTP/1.1 413 Request Entity Too Large\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Length: 26\r\n"
                            "Connection: close\r\n\r\n"
                            "The request is too large.\n";

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket& socket, const Limits& limits)
    : QObject(&socket), m_socket(socket), m_limits(limits) {
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(m_limits.RequestMs);
    connect(&m_deadline, &QTimer::timeout, this, &ConnectionGuard::TimedOut);
    connect(&socket, &QTcpSocket::readyRead, this, &ConnectionGuard::BytesArrived);
    // A client that reads its answer is making progress.
    connect(&socket, &QTcpSocket::bytesWritten, this, [this] {
        if (!m_released)
            m_deadline.start();
    });
    m_deadline.start();
}

ConnectionGuard* ConnectionGuard::Of(QTcpSocket* socket) {
    return socket == nullptr
               ? nullptr
               : socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

void ConnectionGuard::Answered() {
    m_received = 0;
    if (!m_released)
        m_deadline.start();
}

void ConnectionGuard::Release() {
    m_released = true;
    m_deadline.stop();
    disconnect(&m_socket, nullptr, this, nullptr);
}

void ConnectionGuard::BytesArrived() {
    if (m_released)
        return;
    // Called before the server reads, so these are the bytes new since it last did.
    m_received += m_socket.bytesAvailable();
    if (m_received <= m_limits.MaxRequestBytes)
        return;
    qCInfo(WebLog).noquote() << "a request from" << m_socket.peerAddress().toString()
                             << "is larger than" << m_limits.MaxRequestBytes << "bytes: cut off";
    // The server reads no more of it; the answer goes out unless another
    // answer is still being written.
    disconnect(&m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    Release();
    if (m_socket.bytesToWrite() == 0) {
        m_socket.write(TooLarge, sizeof TooLarge - 1);
        m_socket.disconnectFromHost();
    } else {
        m_socket.abort();
    }
}

void ConnectionGuard::TimedOut() {
    // An idle connection kept open between requests is closed quietly.
    if (m_received > 0)
        qCInfo(WebLog).noquote() << "a client at" << m_socket.peerAddress().toString()
                                 << "sent no whole request within" << m_limits.RequestMs
                                 << "ms: disconnected";
    Release();
    if (m_socket.bytesToWrite() > 0)
        m_socket.abort();
    else
        m_socket.disconnectFromHost();
}

} // namespace kelvora
