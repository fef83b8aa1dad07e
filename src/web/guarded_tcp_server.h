#pragma once

#include "web/connection_guard.h"
#include "web/connection_places.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <optional>

namespace kelvora {

// The listening socket under the HTTP server: it puts a ConnectionGuard on
// every connection before the server sees it, refuses connections beyond
// their places (`Places`: some kept for the loopback, a limit for each other
// address), and with TLS hands a connection on only once its handshake has
// ended within the guard's time.
class GuardedTcpServer final : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        ConnectionGuard::Limits Connection;
        ConnectionPlaces::Limits Places{256, 64, 32};
    };

    GuardedTcpServer(std::optional<QSslConfiguration> tls, const Limits& limits,
                     QObject* parent = nullptr);

    // Connections open now, WebSockets included.
    int Open() const { return m_places.Taken(); }

protected:
    void incomingConnection(qintptr handle) override;

private:
    std::optional<QSslConfiguration> m_tls;
    Limits m_limits;
    ConnectionPlaces m_places;
    // A refusal is logged once until a connection is taken again.
    bool m_refusing = false;
};

} // namespace kelvora
