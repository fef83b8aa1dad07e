// SOURce:TEMPerature:RAMP: a Set ramps from the set point the module has to
// its target at the rate given, in the frames the module gets, through the
// program runner; a later Set replaces the ramp; bad values are refused.
#include "program/program_runner.h"
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvora {
namespace {

using test::RemoteRig;
using test::TestClient;

struct Sent {
    std::uint32_t Tick;
    std::int64_t Tenths;
};

// Channel 1's set points from frame `from` on: on the heat/cool model P01 is
// the set point itself above 5.0 °C.
std::vector<Sent> SetPointsFrom(const RemoteRig& remote, std::size_t from) {
    std::vector<Sent> sent;
    const auto& frames = remote.Rig.Module.Frames();
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].Line.rfind("*P0120", 0) == 0)
            sent.push_back(
                {frames[i].Tick, std::strtol(frames[i].Line.substr(6, 4).c_str(), nullptr, 16)});
    return sent;
}

struct ControlRamp : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(remote.Error, QString());
        remote.Server.SetProgramRunner(&runner);
        remote.Rig.Start(20.0);
    }
    RemoteRig remote;
    test::VirtualTimer timer{remote.Rig.Loop, 100};
    ProgramRunner runner{remote.Rig.Run, timer};
};

TEST_F(ControlRamp, ASetRampsAtTheRateAndALaterSetReplacesTheRamp) {
    TestClient client(remote.SocketPath());
    EXPECT_EQ(client.Ask("SOUR:TEMP:RAMP?;RAMP:STAT?"), "1;0");
    EXPECT_EQ(client.Ask("SOUR:TEMP:RAMP 6;RAMP:STAT ON;:SOUR:TEMP:RAMP?;RAMP:STAT?"), "6;1");
    // Any reading counts as settled at once: only a ramp under way is not.
    client.Send("SOUR:TEMP:TOL 100,0\n");

    // 20.0 to 23.0 at 6 °C/min: 30 s, a tenth a second, sent at most once
    // per polling period.
    const std::size_t mark = remote.Rig.Module.Frames().size();
    const std::uint32_t begin = remote.Rig.Clock.GetTickCount();
    EXPECT_EQ(client.Ask("SOUR:TEMP 23;*OPC?;:PROG:STAT?;NAME?;STEP?"),
              "1;RUNNING,1,1,30,30;\"set-point ramp\";RAMP,23.0,\"ramp to 23.0 °C at 6.0 °C/min\"");
    // Not settled on the way, however wide the band, asked every half second
    // for 12 s: the target is not yet the set point (OPERation's bit 1,
    // settling, and bit 14, a program).
    std::string answers;
    for (int i = 0; i < 24; ++i) {
        remote.Rig.Loop.RunFor(500);
        answers += client.Ask("SOUR:TEMP:SETT?;:STAT:OPER:COND?") + " ";
    }
    std::string notSettled;
    for (int i = 0; i < 24; ++i)
        notSettled += "0;16386 ";
    EXPECT_EQ(answers, notSettled);
    // The module's set point now, while the program state says it ramps.
    const std::string now = client.Ask("SOUR:TEMP?");
    EXPECT_GE(std::stod(now), 20.9) << now;
    EXPECT_LE(std::stod(now), 21.2) << now;
    EXPECT_EQ(client.Ask("PROG:STAT?").rfind("RUNNING,1,1,", 0), 0u);
    remote.Rig.Loop.RunFor(25'000);
    remote.Rig.Settle();
    const std::vector<Sent> up = SetPointsFrom(remote, mark);
    ASSERT_GE(up.size(), 14u);
    for (const Sent& sent : up) {
        // Where a ramp of a tenth a second is by then, at most one polling
        // period (and the exchange in progress) behind.
        const double planned = 200.0 + static_cast<double>(sent.Tick - begin) / 1000.0;
        SCOPED_TRACE(std::to_string(sent.Tick - begin) + " ms: " + std::to_string(sent.Tenths));
        EXPECT_LE(static_cast<double>(sent.Tenths), std::min(planned, 230.0) + 0.5);
        EXPECT_GE(static_cast<double>(sent.Tenths), std::min(planned, 230.0) - 25.0);
    }
    EXPECT_EQ(up.back().Tenths, 230);
    EXPECT_EQ(client.Ask("SOUR:TEMP?;:PROG:STAT?;:SOUR:TEMP:SETT?"), "23.0;IDLE,0,0,0,0;1");

    // Down to 20.0; halfway, a Set of 22.0 takes its place from where it is.
    EXPECT_EQ(client.Ask("SOUR:TEMP 20;*OPC?"), "1");
    remote.Rig.Loop.RunFor(15'000);
    const std::size_t replaced = remote.Rig.Module.Frames().size();
    const std::int64_t reached = *remote.Rig.Run.Snapshot().SetPointTenths;
    ASSERT_LT(reached, 225);
    ASSERT_GT(reached, 200);
    EXPECT_EQ(client.Ask("SOUR:TEMP 22;*OPC?;:PROG:STEP?"),
              "1;RAMP,22.0,\"ramp to 22.0 °C at 6.0 °C/min\"");
    remote.Rig.Loop.RunFor(30'000);
    remote.Rig.Settle();
    const std::vector<Sent> after = SetPointsFrom(remote, replaced);
    ASSERT_FALSE(after.empty());
    for (std::size_t i = 1; i < after.size(); ++i)
        EXPECT_GE(after[i].Tenths, after[i - 1].Tenths); // up from there, never on down
    EXPECT_LE(after.front().Tenths, reached + 2);
    EXPECT_EQ(after.back().Tenths, 220);

    // Off: a Set goes out at once, as always.
    EXPECT_EQ(client.Ask("SOUR:TEMP:RAMP:STAT OFF;:SOUR:TEMP 24.5;*OPC?;:SOUR:TEMP?;:PROG:STAT?"),
              "1;24.5;IDLE,0,0,0,0");
}

TEST_F(ControlRamp, AProgramOrASetByHandTakesTheRampsPlace) {
    TestClient client(remote.SocketPath());
    // *OPC? answers once the ramp has begun.
    EXPECT_EQ(client.Ask("SOUR:TEMP:RAMP 1;RAMP:STAT ON;:SOUR:TEMP 30;*OPC?"), "1");
    remote.Rig.Loop.RunFor(5'000);
    ASSERT_TRUE(runner.Ramping());
    // One that cannot run leaves the ramp be.
    Program hot;
    hot.Steps = {{StepKind::RampAtRate, 150.0, 1.0}};
    EXPECT_NE(runner.Start(hot, "hot.json"), "");
    EXPECT_TRUE(runner.Ramping());
    Program hold;
    hold.Steps = {{StepKind::Hold, 0, 0, 10.0}};
    EXPECT_EQ(runner.Start(hold, "hold.json"), "");
    EXPECT_FALSE(runner.Ramping());
    EXPECT_EQ(client.Ask("PROG:NAME?"), "\"hold.json\"");
    // With a program of the operator's under way a Set goes out at once and
    // pauses it, ramping or not.
    EXPECT_EQ(client.Ask("SOUR:TEMP 25;*OPC?;:SOUR:TEMP?;:PROG:STAT?").rfind("1;25.0;PAUSED,", 0),
              0u);
    runner.Stop();

    // Ramping off while a ramp goes on: a Set by hand ends it.
    EXPECT_EQ(client.Ask("SOUR:TEMP 35;*OPC?"), "1");
    remote.Rig.Loop.RunFor(5'000);
    ASSERT_TRUE(runner.Ramping());
    EXPECT_EQ(client.Ask("SOUR:TEMP:RAMP:STAT 0;:SOUR:TEMP 26;*OPC?;:PROG:STAT?"),
              "1;IDLE,0,0,0,0");
    remote.Rig.Loop.RunFor(10'000);
    EXPECT_EQ(client.Ask("SOUR:TEMP?"), "26.0");
}

TEST_F(ControlRamp, BadValuesAreRefusedWithTheirErrorsAndChangeNothing) {
    TestClient client(remote.SocketPath());
    client.Send("SOUR:TEMP:RAMP 2.5\n");
    struct Row {
        const char* Line;
        const char* Error;
    };
    const Row rows[] = {
        {"SOUR:TEMP:RAMP 0",
         "-222,\"Data out of range;the rate 0 °C/min is out of range: a ramp goes at 0.0012 to "
         "1000 °C/min\""},
        {"SOUR:TEMP:RAMP -1", "-222,"},
        {"SOUR:TEMP:RAMP 1001", "-222,"},
        {"SOUR:TEMP:RAMP abc", "-224,\"Illegal parameter value;'abc' is not a rate in °C/min\""},
        {"SOUR:TEMP:RAMP", "-109,"},
        {"SOUR:TEMP:RAMP 1,2", "-108,"},
        {"SOUR:TEMP:RAMP \"5\"", "-104,"},
        {"SOUR:TEMP:RAMP 5 C", "-13"},
        {"SOUR:TEMP:RAMP:STAT MAYBE", "-224,"},
        {"SOUR:TEMP:RAMP:STAT", "-109,"},
        {"SOUR:TEMP:RAMP? 1", "-108,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Line);
        client.Send(std::string(row.Line) + "\n");
        const std::string error = client.Ask("SYST:ERR?");
        EXPECT_EQ(error.rfind(row.Error, 0), 0u) << error;
        EXPECT_EQ(client.Ask("SYST:ERR?"), "0,\"No error\"");
    }
    EXPECT_EQ(client.Ask("SOUR:TEMP:RAMP?;RAMP:STAT?"), "2.5;0");
}

} // namespace
} // namespace kelvora
