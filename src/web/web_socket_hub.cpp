/*
 * Keeps a record for each live WebSocket and sends updates to those whose hello was accepted.
 * Adopt connects a socket's signals to handlers that look its record up again by pointer, Hello
 * marks it welcomed, and both broadcasts go out through Send. While the hub lives, a record is
 * removed through Drop, whether the cause is a refusal, a backlog, a missed pong or the peer
 * leaving. Send can itself drop the client it was given, so broadcasts walk a copied list of
 * sockets and touch no Client after sending to it.
 */
#include "web/web_socket_hub.h"

#include "web/live_update.h"
#include "web/plain_client_socket.h"
#include "web/web_log.h"

#include <QUrl>

#include <algorithm>

namespace kelvora {

namespace {

constexpr int CloseWaitMs = 5'000;

} // namespace

WebSocketHub::WebSocketHub(AccessPolicy& access, const Limits& limits,
                           std::function<QByteArray(bool)> welcome, QObject* parent)
    : QObject(parent), m_access(access), m_limits(limits), m_welcome(std::move(welcome)),
      m_places({limits.MaxClients, limits.KeptForLoopback, limits.PerAddress}) {
    m_ping.setInterval(m_limits.PingMs);
    connect(&m_ping, &QTimer::timeout, this, &WebSocketHub::Ping);
    m_ping.start();
}

WebSocketHub::~WebSocketHub() {
    for (const auto& client : m_clients) {
        // Disconnected first, so that a socket closing here cannot call Drop and erase from
        // m_clients while this loop walks it.
        client->Socket->disconnect(this);
        client->Socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                              QStringLiteral("Kelvora ends"));
    }
}

WebSocketHub::Clients::iterator WebSocketHub::At(QWebSocket* socket) {
    return std::find_if(m_clients.begin(), m_clients.end(),
                        [socket](const auto& client) { return client->Socket.get() == socket; });
}

WebSocketHub::Client* WebSocketHub::Find(QWebSocket* socket) {
    const auto it = At(socket);
    return it == m_clients.end() ? nullptr : it->get();
}

void WebSocketHub::Adopt(std::unique_ptr<QWebSocket> socket, PlainClientSocket* carrier) {
    QWebSocket* raw = socket.get();
    std::optional<ConnectionPlaces::Place> place = m_places.Take(raw->peerAddress());
    if (!place) {
        qCInfo(WebLog).noquote() << "a live client at" << raw->peerAddress().toString()
                                 << "is refused: no place is free for it";
        // Policy, with the reason: Qt's own clients take no other code for it.
        raw->close(QWebSocketProtocol::CloseCodePolicyViolated,
                   QStringLiteral("too many clients; try again later"));
        // Closed and gone once its close has been answered, or soon, and
        // at the latest with the hub.
        connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
        // With the socket as context, the timer's call lapses if the socket is deleted first.
        QTimer::singleShot(CloseWaitMs, raw, [raw] { raw->abort(); });
        raw->setParent(this);
        // The hub is the parent by now and owns the socket; still held here, it would be destroyed
        // on return, before the peer could answer the close.
        socket.release();
        return;
    }
    // A hello or a stray message is small; nothing larger is read.
    raw->setMaxAllowedIncomingFrameSize(MaxRequestBody);
    raw->setMaxAllowedIncomingMessageSize(MaxRequestBody);
    auto client = std::make_unique<Client>();
    client->Socket = std::move(socket);
    client->Carrier = carrier;
    client->Place = std::move(place);
    client->Hello = new QTimer(this);
    client->Hello->setSingleShot(true);
    connect(client->Hello, &QTimer::timeout, raw, [this, raw] {
        qCInfo(WebLog).noquote() << "a live client at" << raw->peerAddress().toString()
                                 << "said no hello: closed";
        raw->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no hello"));
        Drop(raw);
    });
    client->Hello->start(m_limits.HelloMs);
    // Only the first text counts, as the hello; once the client is welcomed, later texts are
    // ignored.
    connect(raw, &QWebSocket::textMessageReceived, this, [this, raw](const QString& message) {
        if (Client* found = Find(raw); found != nullptr && !found->Welcomed)
            Hello(*found, message);
    });
    connect(raw, &QWebSocket::binaryMessageReceived, this, [this, raw] {
        raw->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text only"));
        Drop(raw);
    });
    connect(raw, &QWebSocket::pong, this, [this, raw] {
        if (Client* found = Find(raw))
            found->AwaitingPong = false;
    });
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { Drop(raw); });
    m_clients.push_back(std::move(client));
}

void WebSocketHub::Hello(Client& client, const QString& message) {
    QWebSocket* socket = client.Socket.get();
    client.Hello->stop();
    const HelloMessage hello = ParseHelloMessage(message.toUtf8());
    if (!hello.Read) {
        // A close frame carries at most 125 bytes, two of them the code, which leaves 123 for the
        // reason; 100 ASCII characters fit.
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, hello.Error.left(100));
        // Drop destroys the record `client` refers to, so nothing may use it afterwards.
        Drop(socket);
        return;
    }
    const AccessVerdict verdict =
        m_access.Check(socket->peerAddress(), socket->requestUrl().authority().toLatin1(),
                       hello.Token, Access::View);
    if (!verdict.Allowed) {
        // The reason says which: "...needs the token", "the token is wrong",
        // "the token is wrong, and too many wrong tokens came from this address...".
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, verdict.Why.left(100));
        Drop(socket);
        return;
    }
    // Set before the welcome is sent, because Send may drop the client and leave the reference
    // dangling.
    client.Welcomed = true;
    client.Form = hello.Form;
    Send(client, QString::fromUtf8(m_welcome(verdict.Control)));
}

void WebSocketHub::Send(Client& client, const QString& message) {
    QWebSocket* socket = client.Socket.get();
    // Written now rather than on the next turn of the event loop: one wakeup
    // less for each update, and what is left waiting is what the client did
    // not take.
    std::optional<PlainClientSocket::WriteBatch> batch;
    if (client.Carrier)
        batch.emplace(*client.Carrier);
    socket->sendTextMessage(message);
    // Either way the writing comes before the backlog is measured below, so the count is not
    // inflated by a message nobody has tried to write yet.
    if (batch)
        batch.reset();
    else
        socket->flush();
    if (socket->bytesToWrite() > m_limits.MaxBacklog) {
        qCInfo(WebLog).noquote() << "a live client at" << socket->peerAddress().toString()
                                 << "reads too slowly (" << socket->bytesToWrite()
                                 << "bytes waiting): dropped";
        // Aborted rather than closed: a close frame would only queue behind the bytes the peer is
        // not reading. If the abort already signals disconnected, Drop has run by then and the
        // second call finds nothing.
        socket->abort();
        Drop(socket);
    }
}

int WebSocketHub::Listeners() const {
    return static_cast<int>(std::count_if(m_clients.begin(), m_clients.end(),
                                          [](const auto& client) { return client->Welcomed; }));
}

std::vector<QWebSocket*> WebSocketHub::Welcomed() const {
    std::vector<QWebSocket*> sockets;
    for (const auto& client : m_clients)
        if (client->Welcomed)
            sockets.push_back(client->Socket.get());
    return sockets;
}

void WebSocketHub::Broadcast(const QByteArray& message) {
    const QString text = QString::fromUtf8(message);
    // Looked up afresh each time: a socket dropped since the list was copied is no longer found,
    // and its pointer is only compared, not followed.
    for (QWebSocket* socket : Welcomed())
        if (Client* client = Find(socket))
            Send(*client, text);
}

void WebSocketHub::Broadcast(LiveUpdate& update) {
    // Each form made into text once, for all the clients that take it.
    std::optional<QString> whole, changes;
    for (QWebSocket* socket : Welcomed()) {
        Client* client = Find(socket);
        if (client == nullptr)
            continue;
        // Decided before InStep is updated: a client that asked for changes gets whole states up
        // to and including the first update that carries state, and changes from the next one on.
        const bool changed = client->Form == UpdateForm::Changes && client->InStep;
        std::optional<QString>& text = changed ? changes : whole;
        if (!text)
            text = QString::fromUtf8(changed ? update.Changes() : update.WholeState());
        client->InStep = client->InStep || update.CarriesState();
        Send(*client, *text);
    }
}

void WebSocketHub::Drop(QWebSocket* socket) {
    const auto it = At(socket);
    if (it == m_clients.end())
        return;
    // Moved out before the erase, so the record and its place last until this function returns. A
    // second call for the same socket ends above.
    std::unique_ptr<Client> client = std::move(*it);
    m_clients.erase(it);
    socket->disconnect(this);
    delete client->Hello;
    // Not from inside the socket's own signal: it goes once that has returned.
    QWebSocket* leaving = client->Socket.release();
    // Already disconnected, it would not signal that again, so waiting for the signal below would
    // leave it to the timer.
    if (leaving->state() == QAbstractSocket::UnconnectedState) {
        leaving->deleteLater();
        return;
    }
    connect(leaving, &QWebSocket::disconnected, leaving, &QObject::deleteLater);
    // A peer that never answers the close is not waited for long, and not
    // beyond the hub.
    QTimer::singleShot(CloseWaitMs, leaving, [leaving] { leaving->abort(); });
    leaving->setParent(this);
}

// With a 20 s interval, a client adopted at 5 s is pinged at 20 s and, with no pong by 40 s,
// dropped then. Those yet to say hello are pinged too.
void WebSocketHub::Ping() {
    std::vector<QWebSocket*> silent;
    for (const auto& client : m_clients) {
        if (client->AwaitingPong)
            silent.push_back(client->Socket.get());
        else {
            client->AwaitingPong = true;
            std::optional<PlainClientSocket::WriteBatch> batch;
            if (client->Carrier)
                batch.emplace(*client->Carrier);
            client->Socket->ping();
        }
    }
    // Dropped only after the loop above, since Drop erases from the vector it walks.
    for (QWebSocket* socket : silent) {
        qCInfo(WebLog).noquote() << "a live client at" << socket->peerAddress().toString()
                                 << "answered no ping: dropped";
        socket->abort();
        Drop(socket);
    }
}

} // namespace kelvora
