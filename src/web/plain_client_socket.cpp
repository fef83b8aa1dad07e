#include "web/plain_client_socket.h"

#include <algorithm>

namespace kelvora {

namespace {

// A read buffer this small is never free: Qt's socket then reads nothing
// from the kernel, not even the end of the client's bytes, until it is set
// again. Zero would mean no limit.
constexpr qint64 ReadNothing = -1;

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

qint64 PlainClientSocket::writeData(const char* data, qint64 size) {
    const qint64 allowed = OnWrite ? OnWrite(size) : size;
    if (allowed <= 0)
        return allowed;
    return QTcpSocket::writeData(data, std::min(allowed, size));
}

} // namespace kelvora
