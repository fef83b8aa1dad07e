// The PROGram commands as a client on the local socket sees them, against a
// run on the virtual module with a program runner on the same clock.
#include "program/program_runner.h"
#include "remote/support/remote_rig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
} // namespace kelvora
