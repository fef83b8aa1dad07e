#include "web/plain_client_socket.h"

#include <algorithm>

#include <sys/socket.h>

namespace kelvora {

namespace {

// A read buffer this small is never free: Qt's socket then reads nothing
// from the kernel, not even the end of the client's bytes, until it is set
// again. Zero would mean no limit.
constexpr qint64 ReadNothing = -1;

// What a batch's buffer keeps for the next: a live update is about a kilobyte.
constexpr qsizetype KeptRoom = 16 * 1024;

} // namespace

PlainClientSocket::PlainClientSocket(QObject* parent) : QTcpSocket(parent) {
    setReadBufferSize(ReadAheadBytes);
}

void PlainClientSocket::SetReading(bool reading) {
    if (m_reading == reading)
        return;
    m_reading = reading;
    setReadBufferSize(reading ? ReadAheadBytes : ReadNothing);
    // What was read ahead is the server's again.
    if (m_reading && Buffered() > 0)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_reading && Buffered() > 0 && state() == ConnectedState)
                    emit readyRead();
            },
            Qt::QueuedConnection);
}

PlainClientSocket::WriteBatch::WriteBatch(PlainClientSocket& socket) : m_socket(socket) {
    ++m_socket.m_batches;
}

PlainClientSocket::WriteBatch::~WriteBatch() {
    if (--m_socket.m_batches == 0)
        m_socket.WriteGathered();
}

qint64 PlainClientSocket::bytesToWrite() const {
    return QTcpSocket::bytesToWrite() + m_gathered.size();
}

qint64 PlainClientSocket::writeData(const char* data, qint64 size) {
    const qint64 allowed = OnWrite ? OnWrite(size) : size;
    if (allowed <= 0)
        return allowed;
    const qint64 taken = std::min(allowed, size);
    if (m_batches == 0)
        return QTcpSocket::writeData(data, taken);
    if (state() == UnconnectedState)
        return -1;
    m_gathered.append(data, taken);
    return taken;
}

void PlainClientSocket::WriteGathered() {
    const qint64 size = m_gathered.size();
    if (size > 0 && state() != UnconnectedState) {
        qint64 sent = 0;
        // Behind what Qt holds, the bytes wait their turn in its buffer.
        if (QTcpSocket::bytesToWrite() == 0) {
            const ssize_t written =
                ::send(static_cast<int>(socketDescriptor()), m_gathered.constData(),
                       static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            sent = std::max<qint64>(written, 0);
        }
        // The rest, and on a failed write all of it: Qt's own write then meets
        // the failure and ends the connection as it does for any other.
        if (sent < size)
            QTcpSocket::writeData(m_gathered.constData() + sent, size - sent);
    }
    // Its room is kept for the next message, unless a large one made it large.
    if (m_gathered.capacity() > KeptRoom)
        m_gathered = QByteArray();
    else
        m_gathered.resize(0);
}

} // namespace kelvora
