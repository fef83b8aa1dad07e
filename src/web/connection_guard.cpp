#include "web/connection_guard.h"

#include "web/http_keep_alive.h"
#include "web/plain_client_socket.h"
#include "web/tls_client_socket.h"
#include "web/web_log.h"

#include <QTcpSocket>

#include <algorithm>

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

// A request line longer than this is not one the server answers anyway.
constexpr qsizetype MaxRequestLine = 8 * 1024;

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket& socket, const Limits& limits,
                                 ConnectionPlaces::Place place)
    : QObject(&socket), m_socket(socket), m_plain(qobject_cast<PlainClientSocket*>(&socket)),
      m_limits(limits), m_place(std::move(place)) {
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(m_limits.RequestMs);
    connect(&m_deadline, &QTimer::timeout, this, &ConnectionGuard::TimedOut);
    // Before the server reads (FollowServer: after it).
    connect(&socket, &QTcpSocket::readyRead, this, [this] {
        if (m_released || m_dropped)
            return;
        NoteRequestLine();
        m_bufferedBeforeServer = Buffered();
        m_answeredThisTurn = false;
    });
    const auto mayWrite = [this](qint64 length) { return MayWrite(length); };
    if (m_plain != nullptr)
        m_plain->OnWrite = mayWrite;
    else if (auto* tls = qobject_cast<TlsClientSocket*>(&socket))
        tls->OnWrite = mayWrite;
    // A client that reads its answer is making progress, and may be read again.
    connect(&socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_released)
            return;
        m_deadline.start();
        Settle();
    });
    m_deadline.start();
}

void ConnectionGuard::FollowServer() {
    // After the server's own reading: what it took went to the request it
    // has not answered yet, unless it answered one.
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_released || m_dropped || m_answeredThisTurn)
            return;
        BytesTaken(std::max<qint64>(0, m_bufferedBeforeServer - Buffered()));
    });
}

qint64 ConnectionGuard::Buffered() const {
    return m_plain != nullptr ? m_plain->Buffered() : m_socket.bytesAvailable();
}

ConnectionGuard* ConnectionGuard::Of(QTcpSocket* socket) {
    return socket == nullptr
               ? nullptr
               : socket->findChild<ConnectionGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

void ConnectionGuard::NoteRequestLine() {
    if (m_requestLineWhole)
        return;
    // Called before the server reads: what is there is the request's next
    // part. Its version is read here, which Qt's server does not give.
    const QByteArray next = m_socket.peek(MaxRequestLine);
    qsizetype from = 0;
    // The server skips blank space before a request; so does this.
    while (m_requestLine.isEmpty() && from < next.size() &&
           QByteArray(" \t\v\r\n").contains(next[from]))
        ++from;
    const qsizetype end = next.indexOf('\n', from);
    m_requestLine +=
        next.mid(from, end < 0 ? -1 : end - from).left(MaxRequestLine - m_requestLine.size());
    m_requestLineWhole = end >= 0 || m_requestLine.size() >= MaxRequestLine;
}

void ConnectionGuard::Answered(QByteArrayView connection) {
    if (!KeepsConnectionOpen(m_requestLine, connection))
        m_closeAfterAnswer = true;
    m_requestLine.clear();
    m_requestLineWhole = false;
    m_received = 0;
    m_answeredThisTurn = true;
    if (!m_released)
        m_deadline.start();
    Settle();
}

void ConnectionGuard::StreamsFrom(QObject& source) {
    ++m_streams;
    connect(&source, &QObject::destroyed, this, [this] {
        --m_streams;
        Settle();
    });
}

void ConnectionGuard::Release() {
    m_released = true;
    m_deadline.stop();
    disconnect(&m_socket, nullptr, this, nullptr);
    // The HTTP server lets go of a socket it upgrades, with every connection
    // to its signals; whoever keeps it then, it goes once it is closed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                m_socket.deleteLater();
            else
                connect(&m_socket, &QAbstractSocket::disconnected, &m_socket, &QObject::deleteLater,
                        Qt::UniqueConnection);
        },
        Qt::QueuedConnection);
    // A live connection reads what comes, pings and all; its output is
    // bounded by dropping (MayWrite).
    if (m_plain != nullptr)
        m_plain->SetReading(true);
}

bool ConnectionGuard::AnswerWaiting() const {
    return m_socket.bytesToWrite() > 0 || m_streams > 0;
}

void ConnectionGuard::Settle() {
    if (m_released || m_dropped || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    if (AnswerWaiting()) {
        if (m_plain != nullptr)
            m_plain->SetReading(false);
        return;
    }
    // The answer is out: the connection ends when asked to. Otherwise the
    // client is read on; the end of its bytes ends the connection then,
    // when nothing is owed to it any more.
    if (m_closeAfterAnswer) {
        m_socket.disconnectFromHost();
        return;
    }
    if (m_plain != nullptr)
        m_plain->SetReading(true);
}

qint64 ConnectionGuard::MayWrite(qint64 length) {
    if (m_dropped)
        return -1;
    const qint64 waiting = m_socket.bytesToWrite();
    if (waiting <= m_limits.MaxQueuedBytes)
        return length;
    // A streamed answer goes on as the client takes it.
    if (m_streams > 0 && !m_released)
        return 0;
    qCInfo(WebLog).noquote() << "a client at" << m_socket.peerAddress().toString() << "leaves"
                             << waiting << "bytes unread: dropped";
    m_dropped = true;
    m_deadline.stop();
    if (m_plain != nullptr)
        m_plain->SetReading(false);
    // Not from inside the write, which may be deep in the server or the
    // WebSocket's own code.
    QMetaObject::invokeMethod(
        this, [this] { m_socket.abort(); }, Qt::QueuedConnection);
    return -1;
}

void ConnectionGuard::BytesTaken(qint64 count) {
    if (m_released || m_dropped)
        return;
    m_received += count;
    if (m_received <= m_limits.MaxRequestBytes)
        return;
    qCInfo(WebLog).noquote() << "a request from" << m_socket.peerAddress().toString()
                             << "is larger than" << m_limits.MaxRequestBytes << "bytes: cut off";
    // The server reads no more of it; the answer goes out unless another
    // answer is still being written.
    disconnect(&m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    Release();
    if (m_plain != nullptr)
        m_plain->SetReading(false);
    CutOff();
    m_dropped = true;
}

void ConnectionGuard::CutOff() {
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
