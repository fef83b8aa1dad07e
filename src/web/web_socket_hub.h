#pragma once

#include "web/access_policy.h"
#include "web/connection_places.h"
#include "web/request_bodies.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvora {

class LiveUpdate;
class PlainClientSocket;

// The page's live connections. A client first says hello (within
// `HelloMs`): {}, or with a "token" and the "updates" it takes
// (ParseHelloMessage); the same rules as for viewing over HTTP decide, and
// the client gets {"type":"hello","control":bool,...} and from then on
// every update in the form it asked for (a LiveUpdate's whole state, or its
// changes once the client holds a state they apply to), or is closed (1008,
// policy violated) with the reason: the token is needed, wrong, or wrong
// too often. Each client is pinged and dropped when it has not answered by
// the next ping; one that does not read what it is sent is dropped once
// `MaxBacklog` bytes wait for it, rather than buffered without end. Of the
// `MaxClients` places, `KeptForLoopback` are the loopback's alone, and any
// other address has at most `PerAddress` (ConnectionPlaces), hello or not.
class WebSocketHub final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int MaxClients = 64;
        int KeptForLoopback = 8;
        int PerAddress = 8;
        int HelloMs = 5'000;
        int PingMs = 20'000;
        qint64 MaxBacklog = 1024 * 1024;
    };

    // `welcome`: the hello answer for a client (control or not).
    WebSocketHub(AccessPolicy& access, const Limits& limits,
                 std::function<QByteArray(bool control)> welcome, QObject* parent = nullptr);
    ~WebSocketHub() override;

    // Clients connected, whether they have said hello or not.
    int Count() const { return static_cast<int>(m_clients.size()); }
    // Whether a client at `peer` would be refused now.
    bool Full(const QHostAddress& peer) const { return !m_places.Open(peer); }
    // Clients welcomed: those that hear a broadcast.
    int Listeners() const;

    // `carrier`: the plain connection under `socket`, if it is one: each
    // message then goes to the kernel in one write (PlainClientSocket::WriteBatch).
    void Adopt(std::unique_ptr<QWebSocket> socket, PlainClientSocket* carrier = nullptr);
    // To every client that has been welcomed, each in its form.
    void Broadcast(LiveUpdate& update);
    // The same message to every client that has been welcomed.
    void Broadcast(const QByteArray& message);

private:
    struct Client {
        std::unique_ptr<QWebSocket> Socket;
        QPointer<PlainClientSocket> Carrier;
        std::optional<ConnectionPlaces::Place> Place;
        bool Welcomed = false;
        UpdateForm Form = UpdateForm::WholeState;
        // It took the state of the last update that carried one: changes
        // apply to what it holds.
        bool InStep = false;
        bool AwaitingPong = false;
        QTimer* Hello = nullptr;
    };

    using Clients = std::vector<std::unique_ptr<Client>>;
    // The client of `socket`: its place in m_clients, or its end.
    Clients::iterator At(QWebSocket* socket);
    Client* Find(QWebSocket* socket);
    void Hello(Client& client, const QString& message);
    // The clients welcomed, as they are now: sending may drop one.
    std::vector<QWebSocket*> Welcomed() const;
    void Send(Client& client, const QString& message);
    void Drop(QWebSocket* socket);
    void Ping();

    AccessPolicy& m_access;
    Limits m_limits;
    std::function<QByteArray(bool)> m_welcome;
    ConnectionPlaces m_places;
    Clients m_clients;
    QTimer m_ping;
};

} // namespace kelvora
