// SOUR:TEMP from clients: the run's Set action with its pause and clamping,
// the reply once the frames have gone out, refusals, and requests from
// several clients that meet.
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::PumpUntil;
using test::RemoteRig;
using test::TestClient;
using Lines = std::vector<std::string>;

TEST(ControlSet, TheReplyIsTheValueSentAfterThePauseAndTheFrames) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    const std::size_t before = remote.Rig.Module.Frames().size();
    const int pauses = remote.Rig.Events.Pauses;
    const std::uint32_t asked = remote.Rig.Clock.GetTickCount();

    client.Send("SOUR:TEMP 25\r\n");
    const std::optional<std::string> reply = client.Line();
    EXPECT_EQ(reply, "25.0");
    // The window's frames, and the reading after them, before the reply.
    EXPECT_EQ(remote.Frames(before),
              (Lines{"*P012000FA", "#P012000FA", "*P022000E6", "#P022000E6", "*X01", "#X01"}));
    EXPECT_EQ(remote.Rig.Events.Pauses, pauses + 1);
    const std::vector<std::uint32_t> ticks = remote.Rig.TicksOf("*P012000FA", before);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_GE(ticks[0] - asked, 2000u);

    // Clamped to the limits; the reply says what went out.
    EXPECT_EQ(client.Ask("SOUR:TEMP 1e3"), "100.0");
    EXPECT_EQ(client.Ask("SOUR:TEMP?"), "100.0");
    EXPECT_EQ(client.Ask("sour:temp -25.55"), "-20.0");
    EXPECT_EQ(remote.Rig.Events.Sent.back().Typed, -25.55);
}

TEST(ControlSet, RefusedRequestsSendNothing) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    const std::size_t before = remote.Rig.Module.Frames().size();
    struct Row {
        std::string request;
        std::string reply;
    } const rows[] = {
        {"SOUR:TEMP abc", R"r(ERR -224,"Illegal parameter value;'abc' is not a valid set point")r"},
        {"SOUR:TEMP 25,0",
         R"r(ERR -224,"Illegal parameter value;'25,0' is not a valid set point")r"},
        {"SOUR:TEMP 25 C",
         R"r(ERR -224,"Illegal parameter value;'25 C' is not a valid set point")r"},
        {"SOUR:TEMP 1e999",
         R"r(ERR -224,"Illegal parameter value;'1e999' is not a valid set point")r"},
        {"SOUR:TEMP nan", R"r(ERR -224,"Illegal parameter value;'nan' is not a valid set point")r"},
        {"SOUR:TEMP", R"r(ERR -109,"Missing parameter;SOUR:TEMP needs a value in degrees")r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(client.Ask(row.request), row.reply);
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
        late.Ask("SOUR:TEMP 25"),
        R"r(ERR -200,"Execution error;No set point can be sent: the module is not responding")r");
    EXPECT_EQ(silent.Frames(sent), Lines{});
}

TEST(ControlSet, RequestsThatMeetEachGetTheirOwnEnd) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient first(remote.SocketPath());
    TestClient second(remote.SocketPath());
    TestClient third(remote.SocketPath());
    // All three arrive together: a later request replaces one still waiting,
    // as in the window; each client gets its own end, and the last is sent.
    first.Send("SOUR:TEMP 25\n");
    second.Send("SOUR:TEMP 26\n");
    third.Send("SOUR:TEMP 27\n");
    const std::string replaced =
        R"r(ERR -200,"Execution error;not sent: a later set point took its place")r";
    const std::string firstEnd = first.Line().value_or("(none)");
    const std::string secondEnd = second.Line().value_or("(none)");
    EXPECT_TRUE(firstEnd == "25.0" || firstEnd == replaced) << firstEnd;
    EXPECT_TRUE(secondEnd == "26.0" || secondEnd == replaced) << secondEnd;
    EXPECT_EQ(third.Line(), "27.0");
    EXPECT_EQ(remote.Rig.Events.Sent.back().Tenths, 270);

    // A client's later requests wait for its earlier one, so the replies keep
    // their order. The window's Set, asked during the pause, runs after it
    // and is nobody's reply; a query answers with what the module has then.
    remote.Rig.Loop.At(500, [&] { remote.Rig.Run.RequestSetPoint("23"); });
    first.Send("SOUR:TEMP 22\nSTAT?\nSOUR:TEMP?\n");
    EXPECT_EQ(first.Line(), "22.0");
    EXPECT_EQ(first.Line(), "RUNNING");
    EXPECT_EQ(first.Line(), "22.0");
    EXPECT_EQ(second.Ask("STAT?"), "RUNNING");
}

TEST(ControlSet, AnEndThatIsNotASendingIsAnError) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());

    // The module goes during the pause: the value is kept for its return.
    remote.Rig.Loop.At(1000, [&] { remote.Rig.Module.Unplug(); });
    EXPECT_EQ(
        client.Ask("SOUR:TEMP 30"),
        R"r(ERR -240,"Hardware error;the module went away while the set point was sent; it goes out again when the module is back")r");
    EXPECT_EQ(client.Ask("SOUR:TEMP?"), "30.0");

    // Closing with a request still waiting behind the Set in progress.
    RemoteRig closing;
    closing.Rig.Start(20.0);
    TestClient setter(closing.SocketPath());
    TestClient waiter(closing.SocketPath());
    closing.Rig.Loop.At(1000, [&] {
        waiter.Send("SOUR:TEMP 29\n");
        ASSERT_TRUE(PumpUntil([&] { return closing.Server.SetRequestsWaiting() == 1; }));
        closing.Rig.Run.RequestClose();
    });
    setter.Send("SOUR:TEMP 28\n");
    EXPECT_EQ(setter.Line(), "28.0");
    EXPECT_EQ(waiter.Line(), R"r(ERR -200,"Execution error;Kelvora is closing")r");
    EXPECT_EQ(closing.Server.SetRequestsWaiting(), 0u);
}

TEST(ControlSet, AClientThatLeavesDoesNotStopItsSetNorTheRun) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    const std::size_t before = remote.Rig.Module.Frames().size();
    {
        // Half a request, then gone: nothing is sent.
        TestClient partial(remote.SocketPath());
        partial.Send("STAT?\nSOUR:TEMP 3");
        ASSERT_EQ(partial.Line(), "RUNNING");
    }
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 0; }));
    EXPECT_EQ(remote.Frames(before), Lines{});
    {
        // A whole request, then gone before the reply: it was asked for.
        TestClient leaving(remote.SocketPath());
        leaving.Send("SOUR:TEMP 31\n");
        ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    }
    TestClient other(remote.SocketPath());
    ASSERT_TRUE(PumpUntil([&] { return remote.Rig.Events.Sent.back().Celsius() == 31.0; }));
    EXPECT_EQ(other.Ask("SOUR:TEMP?"), "31.0");
    const std::size_t polls = remote.Rig.Events.Taken.size();
    remote.Rig.Loop.RunFor(4000);
    remote.Rig.Settle();
    EXPECT_EQ(remote.Rig.Events.Taken.size(), polls + 2);
}

} // namespace
} // namespace kelvora
