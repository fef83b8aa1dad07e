#pragma once

#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace kelvora {

// Limits on one HTTP connection, kept apart from the HTTP server, which has
// none of its own: each request must arrive whole within `RequestMs` of the
// connection or of the previous answer (so a slow or silent client is cut
// off), and at most `MaxRequestBytes` may arrive for one request before it is
// answered (so no request is buffered without end). An answer still being
// written keeps the connection alive while the client reads it.
class ConnectionGuard final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int RequestMs = 10'000;
        qint64 MaxRequestBytes = 16 * 1024;
    };

    // Watches `socket`, whose child it becomes; it must be made before
    // anyone else reads the socket, so that it counts every byte.
    ConnectionGuard(QTcpSocket& socket, const Limits& limits);

    // The guard of `socket`, if it has one.
    static ConnectionGuard* Of(QTcpSocket* socket);

    // A request was read whole and is being answered: the count starts again.
    void Answered();
    // Someone else (the WebSocket hub) keeps the connection from now on.
    void Release();

private:
    void BytesArrived();
    void TimedOut();

    QTcpSocket& m_socket;
    Limits m_limits;
    QTimer m_deadline;
    qint64 m_received = 0;
    bool m_released = false;
};

} // namespace kelvora
