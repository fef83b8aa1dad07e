// SOUR:TEMP from clients: the run's Set action with its pause and clamping,
// *OPC? and *WAI once the frames have gone out, refusals and clamps in the
// queue, and set points of several clients that meet.
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::PumpUntil;
using test::RemoteRig;
using test::TestClient;
using Lines = std::vector<std::string>;

TEST(ControlSet, OperationCompleteOnceTheFramesHaveGoneOut) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    const std::size_t before = remote.Rig.Module.Frames().size();
    const int pauses = remote.Rig.Events.Pauses;
    const std::uint32_t asked = remote.Rig.Clock.GetTickCount();

    // A command answers nothing; *OPC? answers once the frames are out,
    // before the reading the Set takes after them.
    client.Send("SOUR:TEMP 25\n");
    EXPECT_EQ(client.Ask("*OPC?"), "1");
    const Lines frames = remote.Frames(before);
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(Lines(frames.begin(), frames.begin() + 4),
              (Lines{"*P012000FA", "#P012000FA", "*P022000E6", "#P022000E6"}));
    // The reading begins as the client hears of the frames.
    EXPECT_LE(frames.size(), 5u);
    EXPECT_EQ(remote.Rig.Events.Pauses, pauses + 1);
    const std::vector<std::uint32_t> ticks = remote.Rig.TicksOf("*P012000FA", before);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_GE(ticks[0] - asked, 2000u);
    EXPECT_EQ(client.Ask("SOUR:TEMP?;:SYST:ERR?"), "25.0;0,\"No error\"");

    // Clamped to the limits: sent all the same, and said in the queue.
    struct Row {
        std::string value;
        std::string sent;
        std::string error;
    } const rows[] = {
        {"1e3", "100.0", R"r(-222,"Data out of range;clamped to 100.0")r"},
        {"-25.55", "-20.0", R"r(-222,"Data out of range;clamped to -20.0")r"},
        {"MAX", "100.0", R"r(0,"No error")r"},
        {"25.25 CEL", "25.3", R"r(0,"No error")r"},
        {"24.95", "24.9", R"r(0,"No error")r"},
        {"+.5e1", "5.0", R"r(0,"No error")r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(client.Ask("sour:temp " + row.value + ";*OPC?;:SOUR:TEMP?;:SYST:ERR?"),
                  "1;" + row.sent + ";" + row.error);
    }
    // What was asked for, to the tenth the client's decimal shows.
    EXPECT_EQ(remote.Rig.Events.Sent[remote.Rig.Events.Sent.size() - 5].RequestedTenths, -256);
}

TEST(ControlSet, RefusedRequestsSendNothing) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    const std::size_t before = remote.Rig.Module.Frames().size();
    struct Row {
        std::string message;
        std::string error;
    } const rows[] = {
        {"SOUR:TEMP abc", R"r(-224,"Illegal parameter value;'abc' is not a number, MIN or MAX")r"},
        {"SOUR:TEMP 25,0", R"r(-108,"Parameter not allowed;SOUR:TEMP takes 1 at most")r"},
        {"SOUR:TEMP 25 K", R"r(-131,"Invalid suffix;'K' (C or CEL)")r"},
        {"SOUR:TEMP \"25\"", R"r(-104,"Data type error;the set point is a number, not a string")r"},
        {"SOUR:TEMP 1e999", R"r(-224,"Illegal parameter value;'1e999' is not a finite number")r"},
        {"SOUR:TEMP nan", R"r(-224,"Illegal parameter value;'nan' is not a number, MIN or MAX")r"},
        {"SOUR:TEMP",
         R"r(-109,"Missing parameter;SOUR:TEMP needs a temperature in Celsius, MIN or MAX")r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        client.Send(row.message + "\n");
        // Never out of step: the next query answers itself.
        EXPECT_EQ(client.Ask("*OPC?;:SYST:ERR?"), "1;" + row.error);
    }
    EXPECT_EQ(remote.Frames(before), Lines{});

    // A run that cannot set now refuses a value it could read.
    RemoteRig silent;
    silent.Rig.Module.Model.Channels[0].Silent = true;
    silent.Rig.Start();
    ASSERT_EQ(silent.Rig.Run.Link(), LinkState::NotResponding);
    TestClient late(silent.SocketPath());
    const std::size_t sent = silent.Rig.Module.Frames().size();
    EXPECT_EQ(
        late.Ask("SOUR:TEMP 25;*OPC?;:SYST:ERR?"),
        R"r(1;-221,"Settings conflict;No set point can be sent: the module is not responding")r");
    EXPECT_EQ(silent.Frames(sent), Lines{});
}

TEST(ControlSet, SetPointsThatMeetEachGetTheirOwnEnd) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient first(remote.SocketPath());
    TestClient second(remote.SocketPath());
    TestClient third(remote.SocketPath());
    // All three arrive together: a later one replaces one still waiting, as
    // in the window; each client hears of its own, and the last is sent.
    first.Send("SOUR:TEMP 25;*OPC?;:SYST:ERR?\n");
    second.Send("SOUR:TEMP 26;*OPC?;:SYST:ERR?\n");
    third.Send("SOUR:TEMP 27;*OPC?;:SYST:ERR?\n");
    const std::string replaced =
        R"r(1;-200,"Execution error;not sent: a later set point took its place")r";
    const std::string firstEnd = first.Line().value_or("(none)");
    const std::string secondEnd = second.Line().value_or("(none)");
    EXPECT_TRUE(firstEnd == "1;0,\"No error\"" || firstEnd == replaced) << firstEnd;
    EXPECT_TRUE(secondEnd == "1;0,\"No error\"" || secondEnd == replaced) << secondEnd;
    EXPECT_EQ(third.Line(), "1;0,\"No error\"");
    EXPECT_EQ(remote.Rig.Events.Sent.back().Tenths, 270);

    // *WAI holds what follows; the window's Set, asked during the pause, runs
    // after this one and is nobody's operation; a query answers with what
    // the module has then.
    remote.Rig.Loop.At(500, [&] { remote.Rig.Run.RequestSetPoint(230); });
    first.Send("SOUR:TEMP 22;*WAI;:STAT:OPER:COND?;:SOUR:TEMP?\nSOUR:TEMP?\n");
    EXPECT_EQ(first.Line(), "2;22.0");
    EXPECT_EQ(first.Line(), "22.0");
    EXPECT_EQ(second.Ask("STAT?"), "RUNNING");
    EXPECT_EQ(remote.Server.PendingOperations(), 0u);
}

TEST(ControlSet, AnEndThatIsNotASendingIsAnError) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());

    // The module goes during the pause: the value is kept for its return.
    remote.Rig.Loop.At(1000, [&] { remote.Rig.Module.Unplug(); });
    EXPECT_EQ(client.Ask("SOUR:TEMP 30;*OPC?"), "1");
    std::vector<std::string> errors;
    for (std::string entry = client.Ask("SYST:ERR?");
         entry != "0,\"No error\"" && errors.size() < 25; entry = client.Ask("SYST:ERR?"))
        errors.push_back(entry);
    // After the run's notice of the loss.
    EXPECT_EQ(
        errors.back(),
        R"r(-200,"Execution error;not sent: the module went away while the set point was sent; it goes out again when the module is back")r");
    // The set point the module has; 30.0 goes out on its return.
    EXPECT_EQ(client.Ask("SOUR:TEMP?"), "20.0");

    // Closing with a set point still waiting behind the Set in progress.
    RemoteRig closing;
    closing.Rig.Start(20.0);
    TestClient setter(closing.SocketPath());
    TestClient waiter(closing.SocketPath());
    closing.Rig.Loop.At(1000, [&] {
        waiter.Send("SOUR:TEMP 29;*OPC?;:SYST:ERR?\n");
        ASSERT_TRUE(PumpUntil([&] { return closing.Server.PendingOperations() == 2; }));
        closing.Rig.Run.RequestClose();
    });
    setter.Send("SOUR:TEMP 28;*OPC?;:SYST:ERR?\n");
    EXPECT_EQ(setter.Line(), "1;0,\"No error\"");
    EXPECT_EQ(waiter.Line(), R"r(1;-200,"Execution error;not sent: Kelvora is closing")r");
    EXPECT_EQ(closing.Server.PendingOperations(), 0u);
}

TEST(ControlSet, AClientThatLeavesDoesNotStopItsSetNorTheRun) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    const std::size_t before = remote.Rig.Module.Frames().size();
    {
        // Half a message, then gone: nothing is sent.
        TestClient partial(remote.SocketPath());
        partial.Send("STAT?\nSOUR:TEMP 3");
        ASSERT_EQ(partial.Line(), "RUNNING");
    }
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 0; }));
    EXPECT_EQ(remote.Frames(before), Lines{});
    {
        // A whole message, then gone with its *OPC? pending: it was asked for.
        TestClient leaving(remote.SocketPath());
        leaving.Send("SOUR:TEMP 31;*OPC?\n");
        ASSERT_TRUE(PumpUntil([&] { return remote.Server.PendingOperations() == 1; }));
    }
    TestClient other(remote.SocketPath());
    ASSERT_TRUE(PumpUntil([&] { return remote.Rig.Events.Sent.back().Celsius() == 31.0; }));
    EXPECT_EQ(other.Ask("SOUR:TEMP?"), "31.0");
    EXPECT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    const std::size_t polls = remote.Rig.Events.Taken.size();
    remote.Rig.Loop.RunFor(4000);
    remote.Rig.Settle();
    EXPECT_EQ(remote.Rig.Events.Taken.size(), polls + 2);
}

} // namespace
} // namespace kelvora
