// Clients that break the protocol are dropped, with a last line saying why
// where that helps them; the run and the other clients go on.
#include "remote/support/remote_rig.h"

#include <QFile>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::PumpUntil;
using test::RemoteRig;
using test::TestClient;
using namespace std::string_literals;

TEST(ControlClients, ABrokenLineEndsOnlyItsClient) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient bystander(remote.SocketPath());
    struct Row {
        const char* name;
        std::string bytes;
        std::string lastLine;
    } const rows[] = {
        {"257 bytes", std::string(257, 'A') + "\n",
         R"r(ERR -363,"Input buffer overrun;a request line longer than 256 bytes; connection closed")r"},
        {"no LF for ever", std::string(5000, 'A'),
         R"r(ERR -363,"Input buffer overrun;a request line longer than 256 bytes; connection closed")r"},
        {"NUL", "*IDN?\0\n"s,
         R"r(ERR -101,"Invalid character;a control character (0x00) in a request; connection closed")r"},
        {"ESC", "\x1B[A",
         R"r(ERR -101,"Invalid character;a control character (0x1B) in a request; connection closed")r"},
        // A C1 control is two bytes in UTF-8: named as the character.
        {"NEL", "*IDN?\xC2\x85\n",
         R"r(ERR -101,"Invalid character;a control character (U+0085) in a request; connection closed")r"},
        {"not UTF-8", "MEAS:TEMP? \xFF\n",
         R"r(ERR -101,"Invalid character;bytes that are not UTF-8 in a request; connection closed")r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestClient client(remote.SocketPath());
        client.Send("STAT?\n" + row.bytes + "SOUR:TEMP 30\n");
        EXPECT_EQ(client.Line(), "RUNNING");
        EXPECT_EQ(client.Line(), row.lastLine);
        EXPECT_TRUE(client.Closed());
        EXPECT_EQ(bystander.Ask("SOUR:TEMP?"), "20.0");
    }
    EXPECT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));

    // A line of 256 bytes, and UTF-8 that names nothing, are only errors.
    TestClient client(remote.SocketPath());
    EXPECT_EQ(client.Ask(std::string(256, 'A')),
              "ERR -113,\"Undefined header;" + std::string(40, 'A') + "...\"");
    EXPECT_EQ(client.Ask("MESURE:TEMP\xC3\x89RATURE?"),
              R"r(ERR -113,"Undefined header;MESURE:TEMPÉRATURE?")r");
    EXPECT_TRUE(client.Connected());
}

// A client that writes and never reads: a plain socket, so no Qt buffer in
// this process takes the replies off the kernel's hands.
class DeafClient {
public:
    explicit DeafClient(const QString& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~DeafClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connected() const { return m_fd >= 0; }
    // False once the server has closed the connection.
    bool Send(const std::string& bytes) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent >= 0 || errno == EAGAIN;
    }

private:
    int m_fd = -1;
};

TEST(ControlClients, AClientThatDoesNotReadIsDropped) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient reader(remote.SocketPath());
    DeafClient deaf(remote.SocketPath());
    ASSERT_TRUE(deaf.Connected());
    const std::size_t polls = remote.Rig.Events.Taken.size();
    std::string burst;
    for (int i = 0; i < 100; ++i)
        burst += "*IDN?\n";
    // Far more replies than the kernel and the bound hold together.
    bool dropped = false;
    for (int round = 0; round < 20'000 && !dropped; ++round) {
        dropped = !deaf.Send(burst);
        remote.Rig.Loop.RunFor(10);
        remote.Rig.Settle();
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    // The run and the other client go on.
    remote.Rig.Loop.RunFor(4000);
    remote.Rig.Settle();
    EXPECT_GE(remote.Rig.Events.Taken.size(), polls + 2);
    EXPECT_EQ(reader.Ask("STAT?"), "RUNNING");
}

TEST(ControlClients, OneClientTooManyIsToldAndClosed) {
    RemoteRig remote;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (std::size_t i = 0; i < ControlServer::MaxClients; ++i)
        clients.push_back(std::make_unique<TestClient>(remote.SocketPath()));
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == ControlServer::MaxClients; }));
    TestClient extra(remote.SocketPath());
    EXPECT_EQ(
        extra.Line(),
        R"r(ERR -300,"Device-specific error;too many clients at once (32); connection closed")r");
    EXPECT_TRUE(extra.Closed());
    clients.pop_back();
    ASSERT_TRUE(
        PumpUntil([&] { return remote.Server.Clients() == ControlServer::MaxClients - 1; }));
    TestClient next(remote.SocketPath());
    EXPECT_EQ(next.Ask("STAT?"), "STARTING");
}

TEST(ControlClients, TheSameProtocolOverTcp) {
    test::RunRig rig;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ControlServer server(rig.Run, QStringLiteral("1.7.0"));
    ASSERT_EQ(server.Listen({}, QStringLiteral("0")), QString());
    const std::optional<ListenAddress> bound = server.TcpAddress();
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->Host, QHostAddress(QHostAddress::LocalHost));
    rig.Start(20.0);
    const test::PumpingVirtualTime pumping([&rig] {
        if (rig.Run.Busy())
            rig.Loop.RunFor(10);
    });

    QTcpSocket client;
    client.connectToHost(bound->Host, bound->Port);
    ASSERT_TRUE(PumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write("SOUR:TEMP 24.5\r\nMEAS:TEMP? 2\r\n");
    ASSERT_TRUE(PumpUntil([&] { return client.bytesAvailable() >= 10; }));
    EXPECT_EQ(client.readAll().toStdString(), "24.5\n21.5\n");

    client.write("\x04");
    EXPECT_TRUE(PumpUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
} // namespace kelvora
