/*
 * Asks OnWrite how much of each write may go on to QSslSocket, counted in bytes before encryption.
 */
#include "web/tls_client_socket.h"

#include <algorithm>

namespace kelvora {

qint64 TlsClientSocket::writeData(const char* data, qint64 size) {
    const qint64 allowed = OnWrite ? OnWrite(size) : size;
    if (allowed <= 0)
        return allowed;
    // The smaller of the two, so that an answer above size cannot read past the end of data.
    return QSslSocket::writeData(data, std::min(allowed, size));
}

} // namespace kelvora
