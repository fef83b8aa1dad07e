// The web server's connections as careless and hostile clients use them, on
// real sockets of 127.0.0.1 and 127.0.0.2 (all of 127/8 is the loopback, but
// only 127.0.0.1 is the operator's own): places freed however a connection
// ended, one address never taking the loopback's places, a client that sends
// without reading held back, a half-closed request answered, and
// "Connection: close" kept.
#include "web/connection_places.h"
#include "web/http_keep_alive.h"
#include "web/web_remote.h"

#include "program/program_runner.h"
#include "remote/support/remote_rig.h"
#include "run/support/run_rig.h"
#include "trend/live_history.h"
#include "web/support/web_client.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <poll.h>

namespace kelvora {
namespace {

using test::PumpUntil;

TEST(ConnectionPlaces, TheLoopbackKeepsItsPlacesAndEachOtherAddressHasALimit) {
    ConnectionPlaces places({6, 2, 2});
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    const QHostAddress b(QStringLiteral("192.0.2.7"));
    const QHostAddress mappedA(QStringLiteral("::ffff:127.0.0.2"));
    const QHostAddress v6(QStringLiteral("2001:db8:1:2::1"));
    const QHostAddress v6SameNetwork(QStringLiteral("2001:db8:1:2::ffff"));
    const QHostAddress v6Other(QStringLiteral("2001:db8:1:3::1"));

    std::vector<ConnectionPlaces::Place> held;
    const auto take = [&](const QHostAddress& peer) {
        std::optional<ConnectionPlaces::Place> place = places.Take(peer);
        if (place)
            held.push_back(std::move(*place));
        return place.has_value();
    };
    EXPECT_TRUE(take(a));
    EXPECT_TRUE(take(mappedA)); // the same address
    EXPECT_FALSE(take(a));
    EXPECT_TRUE(take(v6));
    EXPECT_TRUE(take(v6SameNetwork)); // its /64
    EXPECT_FALSE(take(v6Other));      // the rest is the loopback's
    EXPECT_FALSE(take(b));
    EXPECT_TRUE(take(loopback));
    EXPECT_TRUE(take(loopback));
    EXPECT_FALSE(take(loopback)); // all 6 taken
    EXPECT_EQ(places.Taken(), 6);

    held.erase(held.begin()); // one of 127.0.0.2's
    EXPECT_TRUE(take(b));
    EXPECT_FALSE(take(v6Other));  // the others' 4 are taken again
    EXPECT_FALSE(take(loopback)); // and all 6
    held.pop_back();              // b's
    EXPECT_TRUE(take(loopback));  // the loopback may take any place that is free
    EXPECT_FALSE(take(v6Other));

    // A place outlives the places it came from.
    std::optional<ConnectionPlaces::Place> late;
    {
        ConnectionPlaces gone({1, 0, 1});
        late = gone.Take(a);
    }
    EXPECT_TRUE(late.has_value());
    late.reset();
}

TEST(KeepsConnectionOpen, ByVersionAndConnectionHeader) {
    struct Case {
        const char* Line;
        const char* Connection;
        bool Open;
    };
    for (const Case& c : std::vector<Case>{
             {"GET / HTTP/1.1", "", true},
             {"GET / HTTP/1.1\r", "close", false},
             {"GET / HTTP/1.1", "Upgrade, Close", false},
             {"GET / HTTP/1.1", "closed", true},
             {"GET / HTTP/1.1", "keep-alive", true},
             {"GET / HTTP/1.0", "", false},
             {"GET / HTTP/1.0", "Keep-Alive", true},
             {"GET / HTTP/1.0", "TE, keep-alive", true},
             {"GET /api/state?x=HTTP/1.0 HTTP/1.1", "", true},
             {"", "", true},
         }) {
        SCOPED_TRACE(std::string(c.Line) + " / " + c.Connection);
        EXPECT_EQ(KeepsConnectionOpen(c.Line, c.Connection), c.Open);
    }
}

// A client on a raw socket, from a chosen address of the loopback, that this
// process reads only when asked: for clients that half-close, pipeline,
// never read or never say hello.
class RawClient {
public:
    explicit RawClient(quint16 port, const char* source = "127.0.0.1", int receiveBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd connected{m_fd, POLLOUT, 0};
        ::poll(&connected, 1, 2000);
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // As much of `bytes` as the kernel takes now: -1 once the connection is gone.
    qint64 Send(std::string_view bytes) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    bool SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const qint64 sent = Send(bytes);
            if (sent < 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            if (!bytes.empty() && !PumpUntil([this] { return Writable(); }))
                return false;
        }
        return true;
    }
    bool Writable() const {
        pollfd ready{m_fd, POLLOUT, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    void ShutdownWrite() { ::shutdown(m_fd, SHUT_WR); }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Takes what has come; true once the server has ended the connection.
    bool Read() {
        char bytes[65536];
        for (;;) {
            const ssize_t got = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got > 0) {
                Received.append(bytes, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_ended = true;
            return m_ended;
        }
    }
    bool ReadToEnd(int timeoutMs = 5000) {
        return PumpUntil([this] { return Read(); }, timeoutMs);
    }
    // Whole answers received (by their status lines).
    int Answers(const std::string& status = "HTTP/1.1 ") const {
        int count = 0;
        for (std::size_t at = Received.find(status); at != std::string::npos;
             at = Received.find(status, at + 1))
            ++count;
        return count;
    }
    // Sends a WebSocket handshake for /ws and takes its answer.
    bool Upgrade(quint16 port) {
        const std::string request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        if (!SendAll(request))
            return false;
        PumpUntil([this] { return Read() || Received.find("\r\n\r\n") != std::string::npos; });
        const bool upgraded = Received.rfind("HTTP/1.1 101", 0) == 0;
        Received.erase(0, Received.find("\r\n\r\n") + 4);
        return upgraded;
    }

    std::string Received;

private:
    int m_fd = -1;
    bool m_ended = false;
};

// A client frame, masked with a zero key as a client must mask.
std::string ClientFrame(unsigned char opcode, const std::string& payload) {
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    frame += static_cast<char>(0x80 | payload.size()); // payloads under 126 bytes here
    frame += std::string(4, '\0');
    return frame + payload;
}

struct ConnectionRig {
    explicit ConnectionRig(const WebLimits& limits = {})
        : Web(WebRemote::Setup{Rig.Run, &Program, History.History(), QStringLiteral("lab"),
                               QStringLiteral("1.7.0"), [this] { return LogFile; }, limits}) {
        Error = test::StartOnLoopback(Web, Home.filePath(QStringLiteral("http-token")));
        Port = static_cast<quint16>(QUrl(Web.Url()).port());
    }

    // One GET on a connection of its own from `source`: its status, 0 for none.
    int Get(const std::string& path, const char* source = "127.0.0.1") {
        RawClient client(Port, source);
        client.SendAll("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        client.ReadToEnd();
        return client.Received.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(client.Received.substr(9, 3))
                                                          : 0;
    }
    QString WebSocketUrl() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(Port); }

    QTemporaryDir Home;
    test::RunRig Rig;
    test::VirtualTimer ProgramTimer{Rig.Loop, 100};
    ProgramRunner Program{Rig.Run, ProgramTimer};
    LiveHistory History{Rig.Run};
    QString LogFile;
    WebRemote Web;
    QString Error;
    quint16 Port = 0;
};

// A page's live connection: its hello (none when empty), what it is sent, how it ended.
struct LiveClient {
    LiveClient(const QString& url, const QByteArray& hello) {
        QObject::connect(&Socket, &QWebSocket::connected, [this, hello] {
            Connected = true;
            if (!hello.isEmpty())
                Socket.sendTextMessage(QString::fromUtf8(hello));
        });
        QObject::connect(&Socket, &QWebSocket::textMessageReceived,
                         [this](const QString& message) { Messages.push_back(message); });
        QObject::connect(&Socket, &QWebSocket::disconnected, [this] { Ended = true; });
        Socket.open(QUrl(url));
    }
    bool Welcomed() {
        return PumpUntil([this] { return !Messages.empty() || Ended; }) && !Messages.empty() &&
               Messages.front().startsWith(QStringLiteral("{\"type\":\"hello\""));
    }
    QWebSocket Socket;
    std::vector<QString> Messages;
    bool Connected = false;
    bool Ended = false;
};

TEST(WebConnections, AThousandLiveSessionsHoweverTheyEndedLeaveThePlacesFree) {
    WebLimits limits;
    limits.Live.HelloMs = 50;
    ConnectionRig web(limits);
    ASSERT_EQ(web.Error, QString());

    // Welcomed and closed by the client, never a hello and closed by the
    // client, a hello that is not one, a wrong token, and silent until the
    // server closes them: more than the 256 connections there are places for.
    const std::vector<QByteArray> hellos = {
        "{}", "", "hello", R"({"token":"ffffffffffffffffffffffffffffffff"})", "{}", ""};
    for (int i = 0; i < 1050; ++i) {
        const QByteArray& hello = hellos[static_cast<std::size_t>(i) % hellos.size()];
        const bool waitsForTheServer = i % 50 == 7;
        LiveClient client(web.WebSocketUrl(), waitsForTheServer ? QByteArray() : hello);
        ASSERT_TRUE(PumpUntil([&] { return client.Connected || client.Ended; })) << i;
        ASSERT_TRUE(client.Connected) << "session " << i << " was refused";
        if (hello == "{}") {
            ASSERT_TRUE(client.Welcomed()) << i;
        } else if (!hello.isEmpty() || waitsForTheServer) {
            ASSERT_TRUE(PumpUntil([&] { return client.Ended; })) << i;
        }
        client.Socket.close();
        ASSERT_TRUE(PumpUntil([&] { return client.Ended; })) << i;
    }
    EXPECT_EQ(web.Get("/api/state"), 200);
    LiveClient last(web.WebSocketUrl(), "{}");
    EXPECT_TRUE(last.Welcomed());
}

TEST(WebConnections, AnotherAddressHoldingAllItMayLeavesTheLoopbackServed) {
    WebLimits limits;
    limits.Http.Places = {40, 10, 8};
    ConnectionRig web(limits);
    ASSERT_EQ(web.Error, QString());

    // Four other addresses open idle connections until refused.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 12; ++i)
            idle.push_back(std::make_unique<RawClient>(web.Port, source));
    int open = 0;
    PumpUntil([&] {
        open = 0;
        for (const auto& client : idle)
            open += !client->Read();
        return open <= 30;
    });
    EXPECT_EQ(open, 30); // 8 each for three addresses, 6 for the fourth: the others' 30
    EXPECT_EQ(web.Get("/api/state"), 200);
    EXPECT_EQ(web.Get("/api/state", "127.0.0.6"), 0); // every place of the others is taken
    idle.resize(36);                                  // the fourth address's go
    EXPECT_TRUE(PumpUntil([&] { return web.Get("/", "127.0.0.6") == 200; }));
}

TEST(WebConnections, LiveClientsOfOtherAddressesLeaveTheLoopbackItsPlaces) {
    WebLimits limits;
    limits.Live.MaxClients = 13;
    limits.Live.KeptForLoopback = 4;
    limits.Live.PerAddress = 3;
    ConnectionRig web(limits);
    ASSERT_EQ(web.Error, QString());
    // Live clients that never say hello take at most 3 places an address;
    // the loopback's stay free.
    std::vector<std::unique_ptr<RawClient>> holders;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int i = 0; i < 3; ++i) {
            holders.push_back(std::make_unique<RawClient>(web.Port, source));
            EXPECT_TRUE(holders.back()->Upgrade(web.Port)) << source << " " << i;
        }
    RawClient fourth(web.Port, "127.0.0.2");
    EXPECT_FALSE(fourth.Upgrade(web.Port));
    EXPECT_NE(fourth.Received.find("too many live clients"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        LiveClient near(web.WebSocketUrl(), "{}");
        EXPECT_TRUE(near.Welcomed()) << i;
    }
}

TEST(WebConnections, AHalfClosedRequestIsAnsweredThenTheConnectionCloses) {
    ConnectionRig web;
    ASSERT_EQ(web.Error, QString());
    QFile tokenFile(web.Home.filePath(QStringLiteral("http-token")));
    ASSERT_TRUE(tokenFile.open(QIODevice::ReadOnly));
    const std::string token = tokenFile.readAll().trimmed().toStdString();
    const std::string setPoint = "POST /api/setpoint HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Authorization: Bearer " +
                                 token +
                                 "\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 15\r\n\r\n{\"celsius\": 30}";
    const std::string metrics = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct Case {
        const char* What;
        std::string Requests;
        int Answers;
        const char* Status;
    };
    for (const Case& c :
         std::vector<Case>{{"a Set", setPoint, 1, "HTTP/1.1 202"},
                           {"/metrics", metrics, 1, "HTTP/1.1 200"},
                           {"three pipelined", metrics + setPoint + metrics, 3, "HTTP/1.1 20"},
                           {"half a request", "GET /api/sta", 0, ""}}) {
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(std::string(c.What) + " #" + std::to_string(i));
            RawClient client(web.Port);
            ASSERT_TRUE(client.SendAll(c.Requests));
            client.ShutdownWrite();
            ASSERT_TRUE(client.ReadToEnd());
            EXPECT_EQ(client.Answers(), c.Answers) << client.Received.substr(0, 200);
            if (c.Answers > 0) {
                EXPECT_EQ(client.Answers(c.Status), c.Answers);
            }
            // Each answer whole: the last one's body as long as it says.
            const std::size_t head = client.Received.rfind("\r\n\r\n");
            const std::size_t length = client.Received.rfind("Content-Length: ");
            if (c.Answers > 0 && head != std::string::npos && length != std::string::npos) {
                EXPECT_EQ(client.Received.size() - head - 4,
                          std::stoul(client.Received.substr(length + 16)));
            }
        }
    }
}

TEST(WebConnections, ConnectionCloseAndHttp10AreClosedAfterTheAnswer) {
    ConnectionRig web;
    ASSERT_EQ(web.Error, QString());
    struct Case {
        const char* Request;
        bool Closes;
    };
    for (const Case& c : std::vector<Case>{
             {"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", true},
             {"GET /api/state HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", true},
             {"GET /api/state HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n",
              false},
             {"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false}}) {
        SCOPED_TRACE(c.Request);
        RawClient client(web.Port);
        // A second request after it: answered only when the first kept the connection.
        ASSERT_TRUE(
            client.SendAll(std::string(c.Request) + "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        if (c.Closes) {
            ASSERT_TRUE(client.ReadToEnd(3000)); // well before the 10 s of an idle connection
            EXPECT_EQ(client.Answers(), 1);
        } else {
            EXPECT_TRUE(PumpUntil([&] { return client.Read() || client.Answers() == 2; }));
            EXPECT_EQ(client.Answers(), 2);
            EXPECT_FALSE(client.Read()); // still open
        }
    }
}

TEST(WebConnections, AClientThatSendsRequestsButDoesNotReadIsNotReadEither) {
    ConnectionRig web;
    ASSERT_EQ(web.Error, QString());
    // Each answer (the page's script, 10 kB) is larger than its request;
    // a small receive buffer, so that they back up soon.
    const std::string request =
        "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(2'000, 'x') + "\r\n\r\n";
    std::string batch;
    while (batch.size() < 1024 * 1024)
        batch += request;
    RawClient client(web.Port, "127.0.0.2", 4096);
    const qint64 most = 24LL * 1024 * 1024;
    qint64 sent = 0;
    std::size_t at = 0; // in the batch, which is sent over and over
    while (sent < most) {
        const qint64 taken = client.Send(std::string_view(batch).substr(at));
        ASSERT_GE(taken, 0);
        sent += taken;
        at = (at + static_cast<std::size_t>(taken)) % batch.size();
        if (at != 0 && !PumpUntil([&] { return client.Writable(); }, 500))
            break; // the server has stopped reading
    }
    EXPECT_LT(sent, most) << "the server read all a client sent and never read";
    // It reads on once the client does: the answers so far, in order.
    ASSERT_TRUE(PumpUntil([&] {
        client.Read();
        return client.Answers() >= 50;
    }));
    EXPECT_EQ(client.Answers(), client.Answers("HTTP/1.1 200"));
    EXPECT_EQ(web.Get("/api/state"), 200);
}

TEST(WebConnections, APipelinedRequestWaitsUntilAStreamedAnswerIsOut) {
    ConnectionRig web;
    ASSERT_EQ(web.Error, QString());
    web.LogFile = web.Home.filePath(QStringLiteral("run.csv"));
    QFile log(web.LogFile);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    QByteArray lines = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
    for (int i = 0; i < 20'000; ++i)
        lines += "2026-12-14T09:30:05.814Z,0.402,21.5,19.8,,\n";
    log.write(lines);
    log.close();

    RawClient client(web.Port);
    ASSERT_TRUE(client.SendAll("GET /api/log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                               "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Connection: close\r\n\r\n"));
    ASSERT_TRUE(client.ReadToEnd());
    const std::size_t body = client.Received.find("\r\n\r\n") + 4;
    ASSERT_GE(client.Received.size(), body + lines.size());
    EXPECT_EQ(client.Received.substr(body, static_cast<std::size_t>(lines.size())),
              lines.toStdString());
    EXPECT_EQ(client.Received.find("HTTP/1.1 200", body), body + lines.size());
}

// What the server logs, kept.
std::vector<QString>& Logged() {
    static std::vector<QString> lines;
    return lines;
}
void Keep(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& message) {
    Logged().push_back(message);
}

// Pings until the connection is dropped, reading nothing: how much was sent.
qint64 PingUntilDropped(RawClient& client, qint64 most) {
    std::string pings;
    while (pings.size() < 256 * 1024)
        pings += ClientFrame(0x9, std::string(125, 'p'));
    qint64 sent = 0;
    while (sent < most) {
        const qint64 taken = client.Send(pings);
        if (taken < 0)
            break;
        sent += taken;
        if (taken < static_cast<qint64>(pings.size()) &&
            !PumpUntil([&] { return client.Writable(); }, 2000))
            break;
    }
    return sent;
}

TEST(WebConnections, APingFloodIsDroppedOnceAMebibyteOfPongsWaits) {
    WebLimits limits;
    limits.Live.HelloMs = 60'000;
    ConnectionRig web(limits);
    ASSERT_EQ(web.Error, QString());
    for (const bool hello : {false, true}) {
        SCOPED_TRACE(hello ? "after its hello" : "before its hello");
        RawClient client(web.Port, "127.0.0.1", 4096);
        ASSERT_TRUE(client.Upgrade(web.Port));
        if (hello) {
            ASSERT_TRUE(client.SendAll(ClientFrame(0x1, "{}")));
            ASSERT_TRUE(PumpUntil([&] {
                client.Read();
                return client.Received.find("\"hello\"") != std::string::npos;
            }));
        }
        const qint64 most = 64LL * 1024 * 1024;
        Logged().clear();
        const QtMessageHandler before = qInstallMessageHandler(Keep);
        EXPECT_LT(PingUntilDropped(client, most), most);
        EXPECT_TRUE(client.ReadToEnd());
        qInstallMessageHandler(before);
        // Dropped for what it left unread, not for anything else.
        EXPECT_TRUE(std::any_of(Logged().begin(), Logged().end(), [](const QString& line) {
            return line.contains(QStringLiteral("bytes unread: dropped"));
        }));
    }
    EXPECT_EQ(web.Get("/api/state"), 200);
}

} // namespace
} // namespace kelvora
