// Clients as the server meets them: ones that break the line rules, that do
// not read, that read a batch as it comes, that half-close, that leave with
// an operation pending, too many of them, TCP ones that idle; the run and
// the other clients go on, and nothing of one client reaches another.
#include "program/program_runner.h"
#include "remote/support/remote_rig.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::PlainClient;
using test::PumpUntil;
using test::RemoteRig;
using test::TestClient;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

const std::string Identity = "Kelvora,Heat/Cool Module,S9040401,1.7.0";

TEST(ControlClients, ABrokenLineEndsOnlyItsClientWithoutAWord) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient bystander(remote.SocketPath());
    const std::size_t before = remote.Rig.Module.Frames().size();
    struct Row {
        const char* name;
        std::string bytes;
    } const rows[] = {
        {"257 bytes", std::string(257, 'A') + "\n"},
        {"no LF for ever", std::string(5000, 'A')},
        {"NUL", "*IDN?\0\n"s},
        {"ESC", "\x1B[A"},
        {"not UTF-8", "MEAS:TEMP? \xFF\n"},
        {"C1 in UTF-8", "MEAS:TEMP? \xC2\x85\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlainClient client(remote.SocketPath());
        ASSERT_TRUE(client.SendAll("STAT?\n" + row.bytes + "SOUR:TEMP 30\n"));
        // What came before is answered; then the end, and nothing else.
        EXPECT_TRUE(client.ReadToEnd());
        EXPECT_EQ(client.Received, "RUNNING\n");
        EXPECT_EQ(bystander.Ask("SOUR:TEMP?"), "20.0");
    }
    EXPECT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    EXPECT_EQ(remote.Frames(before), Lines{});

    // A line of 256 bytes, and UTF-8 that names nothing, are only errors.
    TestClient client(remote.SocketPath());
    client.Send(std::string(256, 'A') + "\nMESURE:TEMP\xC3\x89RATURE?\n");
    EXPECT_EQ(client.Ask("SYST:ERR?;ERR?"),
              "-113,\"Undefined header;" + std::string(60, 'A') +
                  "...\";-102,\"Syntax error;'MESURE:TEMPÉRATURE?' is not a header\"");
    EXPECT_TRUE(client.Connected());
}

// 4,000 queries in one write, read as they come but slowly: every response
// arrives and the client stays connected.
TEST(ControlClients, AClientThatReadsIsNeverCutOff) {
    RemoteRig remote;
    remote.Rig.Start();
    PlainClient batch(remote.SocketPath());
    std::string queries;
    for (int i = 0; i < 4000; ++i)
        queries += "*IDN?\n";
    std::size_t sent = 0;
    ASSERT_TRUE(batch.Send(queries, &sent));
    ASSERT_TRUE(PumpUntil(
        [&] {
            // What the kernel did not take at first goes as the server reads.
            if (sent < queries.size()) {
                std::size_t taken = 0;
                batch.Send(std::string_view(queries).substr(sent), &taken);
                sent += taken;
            }
            batch.Read(2048);
            return batch.LinesReceived() >= 4000;
        },
        20'000));
    EXPECT_EQ(batch.Received.size(), 4000 * (Identity.size() + 1));
    EXPECT_FALSE(batch.Read());
    EXPECT_EQ(remote.Server.Clients(), 1u);
}

// One that sends and never reads is held back by its own socket: the server
// reads no more of it, and the run and the others go on. A watcher that
// does not read is dropped once 64 KiB of lines wait for it.
TEST(ControlClients, AClientThatDoesNotReadIsHeldBack) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient reader(remote.SocketPath());
    PlainClient deaf(remote.SocketPath());
    std::string burst;
    for (int i = 0; i < 100; ++i)
        burst += "*IDN?\n";
    std::size_t blocked = 0;
    for (int round = 0; round < 20'000 && blocked < 50; ++round) {
        std::size_t taken = 0;
        ASSERT_TRUE(deaf.Send(burst, &taken));
        blocked = taken == 0 ? blocked + 1 : 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    EXPECT_EQ(blocked, 50u);
    EXPECT_EQ(remote.Server.Clients(), 2u);
    const std::size_t polls = remote.Rig.Events.Taken.size();
    remote.Rig.Loop.RunFor(4000);
    remote.Rig.Settle();
    EXPECT_GE(remote.Rig.Events.Taken.size(), polls + 2);
    EXPECT_EQ(reader.Ask("STAT?"), "RUNNING");

    PlainClient watcher(remote.SocketPath());
    ASSERT_TRUE(watcher.Send("SYST:WATCH\n"));
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Watchers() == 1; }));
    for (int minute = 0; minute < 6 * 60 && remote.Server.Watchers() == 1; ++minute) {
        remote.Rig.Loop.RunFor(60'000);
        remote.Rig.Settle();
    }
    EXPECT_EQ(remote.Server.Watchers(), 0u);
    EXPECT_EQ(reader.Ask("STAT?"), "RUNNING");
}

TEST(ControlClients, AHalfClosedClientIsAnsweredBeforeTheEnd) {
    RemoteRig remote;
    ASSERT_EQ(remote.Server.Listen({}, QStringLiteral("127.0.0.1:0")), QString());
    remote.Rig.Start(20.0);
    const quint16 port = remote.Server.TcpAddress()->Port;
    struct Row {
        const char* name;
        std::function<std::unique_ptr<PlainClient>()> connect;
    } const rows[] = {
        {"local", [&] { return std::make_unique<PlainClient>(remote.SocketPath()); }},
        {"TCP", [&] { return std::make_unique<PlainClient>(port); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<PlainClient> query = row.connect();
        ASSERT_TRUE(query->Send("MEAS:TEMP? 1\n*IDN?\n"));
        query->ShutdownWrite();
        EXPECT_TRUE(query->ReadToEnd());
        EXPECT_EQ(query->Received, "21.5\n" + Identity + "\n");

        // A set point: the end waits for its frames.
        const std::unique_ptr<PlainClient> set = row.connect();
        ASSERT_TRUE(set->Send("SOUR:TEMP 24.9;*OPC?;:SOUR:TEMP?\n"));
        set->ShutdownWrite();
        EXPECT_TRUE(set->ReadToEnd());
        EXPECT_EQ(set->Received, "1;24.9\n");
    }
    EXPECT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 0; }));
}

// A client that leaves while its set point or its program's is going out:
// the operation goes on, and nothing of it reaches the client that comes
// next.
TEST(ControlClients, NothingOfAClientThatLeftReachesAnother) {
    RemoteRig remote;
    test::VirtualTimer timer{remote.Rig.Loop, 100};
    ProgramRunner runner(remote.Rig.Run, timer);
    remote.Server.SetProgramRunner(&runner);
    remote.Rig.Start(20.0);
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("step.json"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"steps": [{"type": "ramp", "to": 25, "minutes": 0},
                                 {"type": "hold", "minutes": 1}]})");
    }
    const std::string messages[] = {
        "SOUR:TEMP 26;*OPC?;*IDN?\n",
        "PROG:RUN '" + program.toStdString() + "';*OPC?;:SOUR:TEMP?;*IDN?\n",
    };
    for (const std::string& message : messages) {
        SCOPED_TRACE(message);
        {
            PlainClient leaving(remote.SocketPath());
            ASSERT_TRUE(leaving.Send(message));
            ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
        }
        // The next client may well get the same descriptor.
        TestClient next(remote.SocketPath());
        EXPECT_EQ(next.Ask("*IDN?"), Identity);
        ASSERT_TRUE(PumpUntil([&] { return !remote.Rig.Run.Busy(); }));
        remote.Rig.Settle();
        EXPECT_EQ(next.Ask("SYST:ERR?"), "0,\"No error\"");
        EXPECT_FALSE(next.Socket.canReadLine());
    }
    EXPECT_EQ(remote.Rig.Events.Sent.back().Tenths, 250);
}

TEST(ControlClients, LocalAndTcpClientsHaveLimitsOfTheirOwn) {
    RemoteRig remote;
    ASSERT_EQ(remote.Server.Listen({}, QStringLiteral("127.0.0.1:0")), QString());
    const quint16 port = remote.Server.TcpAddress()->Port;

    // TCP clients up to their limit lock nobody out of the local socket.
    std::vector<std::unique_ptr<PlainClient>> tcp;
    for (std::size_t i = 0; i < ControlServer::MaxTcpClients; ++i)
        tcp.push_back(std::make_unique<PlainClient>(port));
    ASSERT_TRUE(PumpUntil([&] {
        return remote.Server.Clients(ControlConnection::Kind::Tcp) == ControlServer::MaxTcpClients;
    }));
    PlainClient extraTcp(port);
    EXPECT_TRUE(extraTcp.ReadToEnd());
    EXPECT_EQ(extraTcp.Received, "-300,\"Device-specific error;too many TCP clients at once (16); "
                                 "connection closed\"\n");

    std::vector<std::unique_ptr<TestClient>> local;
    for (std::size_t i = 0; i < ControlServer::MaxLocalClients; ++i)
        local.push_back(std::make_unique<TestClient>(remote.SocketPath()));
    ASSERT_TRUE(PumpUntil([&] {
        return remote.Server.Clients(ControlConnection::Kind::Local) ==
               ControlServer::MaxLocalClients;
    }));
    EXPECT_EQ(local.back()->Ask("STAT?"), "STARTING");
    TestClient extra(remote.SocketPath());
    EXPECT_EQ(extra.Line(), "-300,\"Device-specific error;too many local clients at once (32); "
                            "connection closed\"");
    EXPECT_TRUE(extra.Closed());
    local.pop_back();
    ASSERT_TRUE(PumpUntil([&] {
        return remote.Server.Clients(ControlConnection::Kind::Local) ==
               ControlServer::MaxLocalClients - 1;
    }));
    TestClient next(remote.SocketPath());
    EXPECT_EQ(next.Ask("STAT?"), "STARTING");
}

TEST(ControlClients, ATcpClientThatIdlesIsClosed) {
    RemoteRig remote;
    remote.Server.SetTcpIdleTimeout(std::chrono::seconds(60));
    ASSERT_EQ(remote.Server.Listen({}, QStringLiteral("127.0.0.1:0")), QString());
    remote.Rig.Start();
    const quint16 port = remote.Server.TcpAddress()->Port;
    PlainClient idle(port);
    PlainClient talking(port);
    PlainClient watching(port);
    TestClient local(remote.SocketPath());
    ASSERT_TRUE(watching.Send("SYST:WATCH\n"));
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 4; }));
    for (int half = 0; half < 4; ++half) {
        remote.Rig.Loop.RunFor(20'000);
        remote.Rig.Settle();
        ASSERT_TRUE(talking.Send("*IDN?\n"));
        ASSERT_TRUE(PumpUntil([&] { return talking.Read() || talking.LinesReceived() > 0; }));
        talking.Received.clear();
    }
    // Silent for 80 s: closed without a word; the others stay.
    EXPECT_TRUE(idle.ReadToEnd());
    EXPECT_EQ(idle.Received, "");
    EXPECT_EQ(remote.Server.Clients(), 3u);
    EXPECT_EQ(local.Ask("STAT?"), "RUNNING");
}

TEST(ControlClients, TheSameExchangeOverTcp) {
    test::RunRig rig;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ControlServer server(rig.Run, QStringLiteral("1.7.0"));
    ASSERT_EQ(server.Listen({}, QStringLiteral(":0")), QString());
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
    client.write("SOUR:TEMP 24.5\r\n*OPC?;:MEAS:TEMP? 2\r\n");
    ASSERT_TRUE(PumpUntil([&] { return client.canReadLine(); }));
    EXPECT_EQ(client.readAll().toStdString(), "1;21.5\n");

    client.write("\x04");
    EXPECT_TRUE(PumpUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
} // namespace kelvora
