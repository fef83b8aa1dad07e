// The PROGram commands as a client on the local socket sees them, against a
// run on the virtual module with a program runner on the same clock.
#include "program/program_runner.h"
#include "remote/protocol/scpi_block.h"
#include "remote/support/remote_rig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvora {
namespace {

using test::RemoteRig;
using test::TestClient;

void Write(const QString& path, const char* text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ControlProgram, RunStatusAndStopAndWhatIsRefused) {
    RemoteRig remote;
    ASSERT_EQ(remote.Error, QString());
    test::VirtualTimer timer{remote.Rig.Loop, 100};
    ProgramRunner runner(remote.Rig.Run, timer);
    remote.Server.SetProgramRunner(&runner);
    remote.Rig.Start(20.0);
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("good.json"));
    const QString hot = folder.filePath(QStringLiteral("hot.json"));
    Write(good, R"({"steps": [{"type": "ramp", "to": 25, "rate": 1},
                              {"type": "wait", "band": 0.5}],
                    "end": {"action": "set", "to": 18}})");
    Write(hot,
          R"({"steps": [{"type": "hold", "minutes": 1}, {"type": "ramp", "to": 150, "rate": 1}]})");
    TestClient client(remote.SocketPath());
    const std::size_t mark = remote.Rig.Module.Frames().size();

    // Settling (bit 1): channel 1 at 21.5 is not within 1.0 of 20.0.
    EXPECT_EQ(client.Ask("PROG:STAT?;:STAT:OPER:COND?"), "IDLE,0,0,0,0;2");
    client.Send("PROG:STOP\nPROG:RUN " + hot.toStdString() + "\n");
    EXPECT_EQ(client.Ask("SYST:ERR?;ERR?"),
              "-221,\"Settings conflict;no program runs\";-200,\"Execution error;" +
                  hot.toStdString() +
                  ": step 2 (ramp): target 150.0 °C is above the module's upper limit 100.0 "
                  "°C\"");
    EXPECT_EQ(remote.Rig.Module.Frames().size(), mark); // nothing sent

    // Five minutes of ramp ahead, then a wait of unknown length; PROGram is
    // an operation under way.
    EXPECT_EQ(client.Ask("PROG:RUN \"" + good.toStdString() + "\";STAT?;:STAT:OPER:COND?"),
              "RUNNING,1,2,300,-1;16386");
    // Its name as it was given, and the step it is at.
    EXPECT_EQ(client.Ask("PROG:NAME?;STEP?"),
              "\"" + good.toStdString() + "\";RAMP,25.0,\"ramp to 25.0 °C at 1.0 °C/min\"");
    client.Send("PROG:RUN " + good.toStdString() + "\n");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-221,\"Settings conflict;a program is already under way (" +
                                           good.toStdString() + "); stop it first\"");
    remote.Rig.Loop.RunFor(60'000);
    EXPECT_EQ(client.Ask("PROG:STAT?"), "RUNNING,1,2,240,-1");
    EXPECT_EQ(client.Ask("PROG:STOP;STAT?"), "IDLE,0,0,0,0");
    remote.Rig.Loop.RunFor(5'000);
    remote.Rig.Settle();
    EXPECT_EQ(client.Ask("SOUR:TEMP?"), "18.0"); // the end action

    // *RST stops a running program too, and keeps the set point.
    EXPECT_EQ(client.Ask("PROG:RUN '" + good.toStdString() + "';*RST;:PROG:STAT?"), "IDLE,0,0,0,0");
}

// A TCP client's answer to one line.
std::string Ask(test::PlainClient& client, const std::string& request) {
    client.Received.clear();
    if (!client.Send(request + "\n"))
        return "(closed)";
    test::PumpUntil([&] {
        client.Read();
        return client.LinesReceived() > 0;
    });
    return client.Received.substr(0, client.Received.find('\n'));
}

TEST(ControlProgram, OverTcpAProgramIsNamedInTheProgramsFolderAndNothingOfTheFileSystemShows) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    RemoteRig remote;
    ASSERT_EQ(remote.Server.Listen({}, QStringLiteral("127.0.0.1:0")), QString());
    test::VirtualTimer timer{remote.Rig.Loop, 100};
    ProgramRunner runner(remote.Rig.Run, timer);
    remote.Server.SetProgramRunner(&runner);
    remote.Rig.Start(20.0);
    const QString programs = config.filePath(QStringLiteral("kelvora/programs"));
    ASSERT_TRUE(QDir().mkpath(programs + QStringLiteral("/folder.json")));
    const char* good = R"({"steps": [{"type": "hold", "minutes": 10}]})";
    Write(programs + QStringLiteral("/good.json"), good);
    Write(programs + QStringLiteral("/bad.json"),
          R"({"steps": [{"type": "hold", "minutes": -5}]})");
    ASSERT_EQ(::mkfifo(QFile::encodeName(programs + QStringLiteral("/fifo.json")), 0600), 0);
    const QString outside = config.filePath(QStringLiteral("outside.json"));
    Write(outside, good);
    test::PlainClient tcp(remote.Server.TcpAddress()->Port);
    ASSERT_TRUE(tcp.Connected());
    const std::size_t mark = remote.Rig.Module.Frames().size();

    // A path is refused as such, whatever it leads to; a name that cannot be
    // read is one sentence, whatever keeps it from being read; a program
    // with a fault is named as it was asked for.
    const std::string path = "-224,\"Illegal parameter value;over TCP a program is named by its "
                             "file in the programs folder alone, without a path\"";
    const auto none = [](const char* name) {
        return "-200,\"Execution error;no program " + std::string(name) +
               " in the programs folder\"";
    };
    const struct {
        std::string Request;
        std::string Error;
    } rows[] = {
        {outside.toStdString(), path},
        {"../outside.json", path},
        {"/etc/shadow", path},
        {"/nonexistent/x.json", path},
        {"..", path},
        {"none.json", none("none.json")},
        {"folder.json", none("folder.json")},
        {"fifo.json", none("fifo.json")},
        {"bad.json", "-200,\"Execution error;bad.json: step 1 (hold): negative duration -5\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Request);
        EXPECT_EQ(Ask(tcp, "PROG:RUN '" + row.Request + "';:SYST:ERR?;:PROG:STAT?"),
                  row.Error + ";IDLE,0,0,0,0");
    }
    EXPECT_EQ(remote.Rig.Module.Frames().size(), mark); // nothing sent

    // The user's own client may give any path; what it runs is not named to
    // the TCP client.
    TestClient local(remote.SocketPath());
    EXPECT_EQ(local.Ask("PROG:RUN '" + outside.toStdString() + "';STAT?"), "RUNNING,1,1,600,600");
    EXPECT_EQ(Ask(tcp, "PROG:NAME?;STEP?"), "\"\";HOLD,20.0,\"hold for 10 min\"");
    EXPECT_EQ(Ask(tcp, "PROG:RUN good.json;:SYST:ERR?"),
              "-221,\"Settings conflict;a program is already under way; stop it first\"");
    EXPECT_EQ(local.Ask("PROG:STOP;STAT?"), "IDLE,0,0,0,0");
    // By its name it runs.
    EXPECT_EQ(Ask(tcp, "PROG:RUN good.json;STAT?"), "RUNNING,1,1,600,600");
    EXPECT_EQ(Ask(tcp, "PROG:NAME?"), "\"good.json\"");
}

// `bytes` as a definite-length block.
std::string Block(const std::string& bytes) {
    const std::string length = std::to_string(bytes.size());
    return "#" + std::to_string(length.size()) + length + bytes;
}

TEST(ControlProgram, AProgramSentAsABlockRunsOverTcpAndItsSetPointsReachTheModule) {
    RemoteRig remote;
    ASSERT_EQ(remote.Server.Listen({}, QStringLiteral("127.0.0.1:0")), QString());
    test::VirtualTimer timer{remote.Rig.Loop, 100};
    ProgramRunner runner(remote.Rig.Run, timer);
    remote.Server.SetProgramRunner(&runner);
    remote.Rig.Start(20.0);
    test::PlainClient tcp(remote.Server.TcpAddress()->Port);
    ASSERT_TRUE(tcp.Connected());
    const std::size_t mark = remote.Rig.Module.Frames().size();

    // Refused, each with its sentence, and nothing sent.
    const struct {
        std::string Definition;
        std::string Error;
    } rows[] = {
        {Block("{\"steps\": [{\"type\": \"hold\", \"minutes\": -5}]}"),
         "-224,\"Illegal parameter value;defined program: step 1 (hold): negative duration -5\""},
        {Block("{\"steps\": [{\"type\": \"ramp\", \"to\": 150, \"rate\": 1}]}") + ",ramp.json",
         "-224,\"Illegal parameter value;ramp.json: step 1 (ramp): target 150.0 °C is above "
         "the module's upper limit 100.0 °C\""},
        {Block("{\"steps\": [{\"type\": \"hold\", \"minutes\": 1}]}") + ",'../x.json'",
         "-224,\"Illegal parameter value;a program's name is a file name alone, without a "
         "path\""},
        {"#565537" + std::string(MaxBlockBytes + 1, ' '),
         "-223,\"Too much data;a block of 65537 bytes; a program takes 65536 at most\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Error);
        EXPECT_EQ(Ask(tcp, "PROG:DEF " + row.Definition + ";:SYST:ERR?;:PROG:STAT?"),
                  row.Error + ";IDLE,0,0,0,0");
        // None is left defined.
        ASSERT_TRUE(tcp.Send("PROG:RUN\n"));
        EXPECT_EQ(Ask(tcp, "SYST:ERR?"),
                  "-109,\"Missing parameter;PROG:RUN needs a program file, or a program sent "
                  "before with PROG:DEF\"");
    }
    EXPECT_EQ(remote.Rig.Module.Frames().size(), mark);

    // A file's text with its lines and a ";" in a name, sent in pieces.
    const std::string program = "{\"steps\": [\n"
                                "  {\"type\": \"ramp\", \"to\": 20.5, \"rate\": 1},\n"
                                "  {\"type\": \"hold\", \"minutes\": 1}\n"
                                "], \"end\": {\"action\": \"set\", \"to\": 19}}\n";
    const std::string message = "PROG:DEF " + Block(program) + ",\"a;b.json\";RUN;:PROG:STAT?\n";
    tcp.Received.clear();
    for (std::size_t at = 0; at < message.size(); at += 7)
        ASSERT_TRUE(tcp.Send(message.substr(at, 7)));
    ASSERT_TRUE(test::PumpUntil([&] {
        tcp.Read();
        return tcp.LinesReceived() > 0;
    }));
    EXPECT_EQ(tcp.Received, "RUNNING,1,2,30,90\n");
    EXPECT_EQ(Ask(tcp, "PROG:NAME?;STEP?"),
              "\"a;b.json\";RAMP,20.5,\"ramp to 20.5 °C at 1.0 °C/min\"");
    remote.Rig.Loop.RunFor(2 * 60'000);
    remote.Rig.Settle();
    // Its set points at the module: 20.0 to 20.5 a tenth each 6 s, then the
    // end's 19.0.
    std::vector<std::string> sent;
    for (const std::string& frame : remote.Frames(mark))
        if (frame.rfind("*P01", 0) == 0)
            sent.push_back(frame);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"*P012000C8", "*P012000C9", "*P012000CA", "*P012000CB",
                                        "*P012000CC", "*P012000CD", "*P012000BE"}));
    EXPECT_EQ(Ask(tcp, "PROG:STAT?;:SOUR:TEMP?"), "IDLE,0,0,0,0;19.0");
    // Defined once, it runs again.
    EXPECT_EQ(Ask(tcp, "PROG:RUN;STAT?"), "RUNNING,1,2,90,150");
}

} // namespace
} // namespace kelvora
