// The live connections' limits with real WebSockets on 127.0.0.1: a hello
// first, a client that never reads dropped rather than buffered, silent and
// surplus clients closed, and each client served the form it asked for.
#include "web/web_socket_hub.h"

#include "remote/support/remote_rig.h"
#include "web/live_update.h"
#include "web/plain_client_socket.h"

#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace kelvora {
namespace {

using test::PumpUntil;

// Plain connections, as the web server has them, handed to a WebSocket server.
class CarrierServer final : public QTcpServer {
public:
    explicit CarrierServer(QWebSocketServer& sockets) : m_sockets(sockets) {}
    // The connection under `socket`, by its peer's port.
    PlainClientSocket* CarrierOf(const QWebSocket& socket) {
        const auto it = std::find_if(m_carriers.begin(), m_carriers.end(), [&](const auto& c) {
            return c && c->peerPort() == socket.peerPort();
        });
        return it == m_carriers.end() ? nullptr : it->data();
    }

protected:
    // Replaces QTcpServer's own handling, so no connection is queued here and this server's
    // pending list stays empty. The descriptor has to be set before the WebSocket server gets the
    // socket, since the handshake is read from it.
    void incomingConnection(qintptr handle) override {
        auto* socket = new PlainClientSocket(this);
        socket->setSocketDescriptor(handle);
        m_carriers.emplace_back(socket);
        m_sockets.handleConnection(socket);
    }

private:
    QWebSocketServer& m_sockets;
    // Entries are added and never removed. QPointer turns null when its socket is deleted, which
    // keeps old entries from dangling.
    std::vector<QPointer<PlainClientSocket>> m_carriers;
};

// The hub behind Qt's WebSocket server, on its own connections or (`carried`)
// on plain connections it writes to itself.
struct HubRig {
    explicit HubRig(const WebSocketHub::Limits& limits, bool carried = false)
        : Hub(Access, limits, [](bool control) {
              return QByteArray(control ? "{\"type\":\"hello\",\"control\":true}"
                                        : "{\"type\":\"hello\",\"control\":false}");
          }) {
        // Exactly one of the two servers listens, and Port() relies on that to choose between
        // them. Port 0 lets the system pick a free port, so rigs do not collide.
        if (carried)
            Carriers.listen(QHostAddress::LocalHost, 0);
        else
            Server.listen(QHostAddress::LocalHost, 0);
        // Both kinds of connection arrive here: a carried socket given to handleConnection also
        // comes out of nextPendingConnection once its handshake is done.
        QObject::connect(&Server, &QWebSocketServer::newConnection, [this, carried] {
            while (Server.hasPendingConnections()) {
                std::unique_ptr<QWebSocket> socket(Server.nextPendingConnection());
                // Looked up before the Adopt call, which moves the socket away and leaves nothing
                // to ask for a port.
                PlainClientSocket* carrier = carried ? Carriers.CarrierOf(*socket) : nullptr;
                EXPECT_EQ(carrier != nullptr, carried);
                Hub.Adopt(std::move(socket), carrier);
            }
        });
    }
    quint16 Port() const {
        return Server.isListening() ? Server.serverPort() : Carriers.serverPort();
    }
    QUrl Url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(Port())); }

    // The access policy's clock. It moves only if a test sets it, so real time passing has no
    // effect on the policy.
    std::int64_t Now = 0;
    AccessPolicy Access{"00112233445566778899aabbccddeeff", false, [this] { return Now; }};
    // Declared after Access, which its constructor is given; members are built in the order of
    // declaration. Carriers likewise follows Server, to which it keeps a reference.
    WebSocketHub Hub;
    QWebSocketServer Server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    CarrierServer Carriers{Server};
};

// A page's connection: says hello and counts what it is sent.
struct Client {
    // An empty hello sends nothing at all, which is how a test gets a client that connects and
    // stays silent. The default is an empty JSON object: a hello that asks for nothing special.
    explicit Client(const QUrl& url, const QByteArray& hello = "{}") {
        QObject::connect(&Socket, &QWebSocket::connected, [this, hello] {
            if (!hello.isEmpty())
                Socket.sendTextMessage(QString::fromUtf8(hello));
        });
        QObject::connect(&Socket, &QWebSocket::textMessageReceived,
                         [this](const QString& message) { Messages.push_back(message); });
        Socket.open(url);
    }
    bool Closed() {
        return PumpUntil([this] { return Socket.state() == QAbstractSocket::UnconnectedState; });
    }
    QWebSocket Socket;
    std::vector<QString> Messages;
};

// A client that connects, says hello and then reads nothing more.
struct DeafClient {
    // Speaks the handshake by hand on a bare TCP socket, because a QWebSocket would keep reading
    // and answer pings by itself. The frame's size is passed as 8 since it contains zero bytes, at
    // which a C string would end: 2 header bytes, 4 mask bytes, 2 of text.
    explicit DeafClient(quint16 port) {
        Socket.connectToHost(QHostAddress::LocalHost, port);
        Socket.waitForConnected(2000);
        Socket.write(
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        PumpUntil([this] { return Socket.peek(4096).contains("\r\n\r\n"); });
        // Takes exactly the response's headers, up to and including the blank line; whatever
        // follows stays unread.
        Socket.read(Socket.peek(4096).indexOf("\r\n\r\n") + 4);
        // "{}", masked with a zero key.
        Socket.write(QByteArray("\x81\x82\0\0\0\0{}", 8));
        // With a buffer of one byte Qt stops draining the kernel's, so TCP flow control holds the
        // server back and its unsent data piles up.
        Socket.setReadBufferSize(1);
    }
    QTcpSocket Socket;
};

TEST(WebSocketHub, AClientThatDoesNotReadIsDroppedAndTheOthersGetEverything) {
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "on plain connections written in one go" : "on Qt's connections");
        WebSocketHub::Limits limits;
        // Room for about four of the 64 KiB updates below. The ping interval of ten minutes makes
        // sure the backlog, not a missed ping, is what drops the client.
        limits.MaxBacklog = 256 * 1024;
        limits.PingMs = 600'000;
        HubRig rig(limits, carried);
        Client reader(rig.Url());
        DeafClient deaf(rig.Port());
        // One message is the reader's hello. Both clients must be in before the first broadcast,
        // or the counts below would be off.
        ASSERT_TRUE(PumpUntil([&] { return reader.Messages.size() == 1 && rig.Hub.Count() == 2; }));

        const QByteArray update =
            "{\"type\":\"update\",\"pad\":\"" + QByteArray(64 * 1024, 'x') + "\"}";
        const int sent = 400; // 26 MB: more than the kernel's buffers hold
        for (int i = 0; i < sent && rig.Hub.Count() == 2; ++i) {
            rig.Hub.Broadcast(update);
            // Paces the sending to the reader, so that its own backlog does not grow. After round
            // i it holds the hello and i + 1 updates: two messages when i is 0.
            PumpUntil([&] { return reader.Messages.size() == static_cast<std::size_t>(i) + 2; });
        }
        EXPECT_EQ(rig.Hub.Count(), 1);
        for (int i = 0; i < 3; ++i) // the reader goes on
            rig.Hub.Broadcast(update);
        // At least five: the hello, one or more updates from the loop, and these three.
        EXPECT_TRUE(PumpUntil([&] { return reader.Messages.size() >= 5; }));
        // The update is plain ASCII, so its length in characters equals its length in bytes.
        EXPECT_EQ(reader.Messages.back().size(), update.size());
    }
}

TEST(WebSocketHub, EachClientTakesTheFormItAskedForOnceItHoldsAState) {
    HubRig rig(WebSocketHub::Limits{}, true);
    const auto state = [](int time) {
        return QJsonObject{{QStringLiteral("time"), time}, {QStringLiteral("setpoint"), 20}};
    };
    // The set point stays at 20 in all the states, so time alone makes up the changes.
    const auto time = [](int t) { return QJsonObject{{QStringLiteral("time"), t}}; };
    LiveUpdate first(state(1), std::nullopt, "null", "[]");
    LiveUpdate second(state(2), time(2), "null", "[]");
    LiveUpdate quiet(std::nullopt, std::nullopt, "null", "[]");
    LiveUpdate third(state(3), time(3), "null", "[]");

    Client whole(rig.Url());
    Client changes(rig.Url(), R"({"updates":"changes"})");
    ASSERT_TRUE(PumpUntil([&] { return whole.Messages.size() + changes.Messages.size() == 2; }));
    rig.Hub.Broadcast(first);
    Client joined(rig.Url(), R"({"updates":"changes"})"); // after the first
    ASSERT_TRUE(PumpUntil([&] { return joined.Messages.size() == 1; }));
    rig.Hub.Broadcast(second);
    // The quiet update carries no state, so it gives this client nothing to apply changes to. It
    // must therefore get the third update whole, while the others get changes.
    Client late(rig.Url(), R"({"updates":"changes"})"); // and before an update with no state
    ASSERT_TRUE(PumpUntil([&] { return late.Messages.size() == 1; }));
    rig.Hub.Broadcast(quiet);
    rig.Hub.Broadcast(third);

    struct Case {
        const char* Name;
        // A reference, because messages are still arriving when the table is built.
        Client& Took;
        std::vector<QByteArray> Expected;
    };
    const Case cases[] = {
        {"whole",
         whole,
         {first.WholeState(), second.WholeState(), quiet.WholeState(), third.WholeState()}},
        {"changes",
         changes,
         {first.WholeState(), second.Changes(), quiet.Changes(), third.Changes()}},
        {"joined after the first", joined, {second.WholeState(), quiet.Changes(), third.Changes()}},
        {"joined before a quiet one", late, {quiet.WholeState(), third.WholeState()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The extra message is the hello at index 0, so update i is found at i + 1.
        ASSERT_TRUE(PumpUntil([&] { return c.Took.Messages.size() == c.Expected.size() + 1; }));
        for (std::size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(c.Took.Messages[i + 1].toUtf8(), c.Expected[i]) << i;
    }
    // If the two forms were equal, the comparisons above would pass whichever one was sent.
    EXPECT_NE(second.Changes(), second.WholeState());
}

TEST(WebSocketHub, SilentWrongAndSurplusClientsAreClosed) {
    WebSocketHub::Limits limits;
    limits.MaxClients = 3;
    limits.HelloMs = 300;
    limits.PingMs = 400;
    HubRig rig(limits);

    // Sends no hello, so the 300 ms limit closes it.
    Client silent(rig.Url(), {});
    ASSERT_TRUE(silent.Closed());
    EXPECT_EQ(silent.Socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // A wrong token is refused outright, not downgraded to viewing; the client does not even get a
    // hello.
    Client wrong(rig.Url(), R"({"token":"ffffffffffffffffffffffffffffffff"})");
    ASSERT_TRUE(wrong.Closed());
    EXPECT_EQ(wrong.Socket.closeReason(), QStringLiteral("the token is wrong"));
    EXPECT_TRUE(wrong.Messages.empty());

    Client garbled(rig.Url(), "hello");
    ASSERT_TRUE(garbled.Closed());
    EXPECT_EQ(garbled.Socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);

    // The token given to the rig's policy earns control; a hello without one is still accepted,
    // but only to watch.
    Client controller(rig.Url(), R"({"token":"00112233445566778899aabbccddeeff"})");
    Client viewer(rig.Url());
    ASSERT_TRUE(
        PumpUntil([&] { return controller.Messages.size() == 1 && viewer.Messages.size() == 1; }));
    EXPECT_EQ(controller.Messages[0], R"({"type":"hello","control":true})");
    EXPECT_EQ(viewer.Messages[0], R"({"type":"hello","control":false})");

    // A third place is taken by a client that answers no ping; a fourth is refused.
    DeafClient deaf(rig.Port());
    // Waits until the deaf client holds the third place, so that the next one is surely the
    // fourth.
    ASSERT_TRUE(PumpUntil([&] { return rig.Hub.Count() == 3; }));
    Client surplus(rig.Url());
    ASSERT_TRUE(surplus.Closed());
    EXPECT_EQ(surplus.Socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(surplus.Socket.closeReason(), QStringLiteral("too many clients; try again later"));
    EXPECT_TRUE(surplus.Messages.empty());

    // Two pings later the silent one is gone; those that answer stay.
    EXPECT_TRUE(PumpUntil([&] { return rig.Hub.Count() == 2; }, 3000));
    QElapsedTimer wait;
    wait.start();
    // One second spans two more ping intervals of 400 ms. PumpUntil keeps the event loop running,
    // which the clients need to answer their pings.
    PumpUntil([&] { return wait.elapsed() > 1000; }, 2000);
    EXPECT_EQ(rig.Hub.Count(), 2);
    EXPECT_EQ(controller.Socket.state(), QAbstractSocket::ConnectedState);
}

} // namespace
} // namespace kelvora
