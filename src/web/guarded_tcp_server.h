#pragma once

#include "web/connection_guard.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace kelvora {

// The listening socket under the HTTP server: it puts a ConnectionGuard on
// every connection before the server sees it, refuses connections beyond
// `MaxConnections`, and with TLS hands a connection on only once its
// handshake has ended within the guard's time.
class GuardedTcpServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        ConnectionGuard::Limits Connection;
        int MaxConnections = 256;
    };

    GuardedTcpServer(std::optional<QSslConfiguration> tls, const Limits& limits,
                     QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    std::optional<QSslConfiguration> m_tls;
    Limits m_limits;
    int m_open = 0;
};

} // namespace kelvora
