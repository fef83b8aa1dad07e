#pragma once

#include <QTcpSocket>

#include <functional>

namespace kelvora {

// An HTTP client's plain TCP connection whose reading can be held back
// (SetReading): Qt's socket then takes nothing more from the kernel, so that
// a client sending requests faster than it reads their answers waits there
// instead of in memory here, and the server sees no further request
// meanwhile. Held back, the socket also does not read the end of the
// client's bytes, which Qt takes for the end of the connection and which
// would drop an answer not yet written: a client that half-closes after
// its request (shutdown(SHUT_WR)) gets its answer before the socket reads
// on and closes. Every write passes through OnWrite first.
//
// Writes made while a WriteBatch is open are gathered and go to the kernel
// together when it closes, at once and in one system call, as long as
// nothing of Qt's own waits to be written; what the kernel does not take
// then, and everything while Qt's buffer is not empty, goes to that buffer,
// which Qt writes as the client reads. A WebSocket message (its frame's
// header and its text, written apart) so costs one write, and Qt's write
// watch is not turned on and off for it.
class PlainClientSocket final : public QTcpSocket {
    Q_OBJECT

public:
    class WriteBatch {
    public:
        explicit WriteBatch(PlainClientSocket& socket);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        PlainClientSocket& m_socket;
    };

    // At most this much is read ahead of what the server has taken: more
    // than one whole request may be (ConnectionGuard cuts one off sooner).
    static constexpr qint64 ReadAheadBytes = 64 * 1024;

    explicit PlainClientSocket(QObject* parent = nullptr);

    // Whether the client's bytes are read and shown to the server.
    void SetReading(bool reading);
    bool Reading() const { return m_reading; }
    // Bytes read that the server has not taken, whether reading or not.
    qint64 Buffered() const { return QTcpSocket::bytesAvailable(); }

    // Called with each write's length before it is taken: the number of
    // bytes to take now (0: none yet), or -1 to refuse the write.
    std::function<qint64(qint64 length)> OnWrite;

    // None while reading is held back, so that the server takes no further
    // request meanwhile.
    qint64 bytesAvailable() const override { return m_reading ? Buffered() : 0; }
    // Gathered bytes too.
    qint64 bytesToWrite() const override;

protected:
    qint64 writeData(const char* data, qint64 size) override;

private:
    void WriteGathered();

    bool m_reading = true;
    int m_batches = 0;
    QByteArray m_gathered;
};

} // namespace kelvora
