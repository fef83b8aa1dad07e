#pragma once

#include <QSslSocket>

#include <functional>

namespace kelvora {

// An HTTPS client's connection: Qt's own, with every write passed through
// OnWrite first, as PlainClientSocket does.
class TlsClientSocket final : public QSslSocket {
    Q_OBJECT

public:
    using QSslSocket::QSslSocket;

    // Called with each write's length before it is taken: the number of
    // bytes to take now (0: none yet), or -1 to refuse the write.
    std::function<qint64(qint64 length)> OnWrite;

protected:
    qint64 writeData(const char* data, qint64 size) override;
};

} // namespace kelvora
