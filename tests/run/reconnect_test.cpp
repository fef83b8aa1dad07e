// A module unplugged while the run goes on: one notice, a quiet wait, and the
// start-up again when it comes back.
#include "run/subscription.h"
#include "run/support/run_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::RunRig;
using test::TwoChannelHeatCool;
using Call = VirtualModule::Call;
using Lines = std::vector<std::string>;

// Sums the purge, queue, write and read calls the module has counted, but not the opening of the
// device. An equal sum before and after a stretch of time shows that no exchange was tried, even
// one that failed before a frame reached the module.
int DriverCalls(const VirtualModule& module) {
    int calls = 0;
    for (Call call : {Call::PurgeRx, Call::PurgeTx, Call::GetQueueStatus, Call::Write, Call::Read})
        calls += module.Calls(call);
    return calls;
}

// Started up, then a Set of 30 (within the limits -20.0 to 100.0).
struct RunAtThirty : ::testing::Test {
    // Each test starts from a run with a known set point of 30.0 to send again. The notices are
    // cleared last, so a test's first notice is its own and index 0 is the loss.
    void SetUp() override {
        rig.Start();
        ASSERT_EQ(rig.Run.Link(), LinkState::Running);
        ASSERT_TRUE(test::SetAndWait(rig.Run, rig.Loop, "30").Result == RequestResult::Sent);
        ASSERT_EQ(rig.Run.Snapshot().SetPointCelsius(), 30.0);
        rig.Events.Notices.clear();
    }
    // Unplugs the module and lets the run notice at its next poll.
    void Unplug() {
        rig.Module.Unplug();
        // Polls are 2000 ms apart, so 2500 ms is sure to include one. The run learns of the loss
        // only when a call of that poll fails, which is why unplugging alone does not change the
        // link.
        rig.Loop.RunFor(2500);
        ASSERT_EQ(rig.Run.Link(), LinkState::Disconnected);
    }
    RunRig rig;
};

TEST_F(RunAtThirty, ALostModuleIsOneNoticeAndThenSilence) {
    // Frames and readings are counted before the unplugging, since the poll that meets the loss
    // must add neither.
    const std::size_t frames = rig.Module.Frames().size();
    const std::size_t readings = rig.Events.Readings.size();
    Unplug();
    // Taken after the loss, unlike the two counts above: the failing poll makes driver calls of
    // its own, and only those after it would break the silence.
    const int callsAtLoss = DriverCalls(rig.Module);
    rig.Loop.RunFor(24ull * 60 * 60 * 1000); // a day away

    ASSERT_EQ(rig.Events.Notices.size(), 1u);
    EXPECT_EQ(rig.Events.Notices[0].Kind, NoticeKind::Error);
    // The first call of the next poll is the first to fail.
    EXPECT_EQ(rig.Events.Notices[0].Text, "FT_Purge TX - Device Not Found....");
    EXPECT_FALSE(rig.Events.Notices[0].Holds);
    EXPECT_EQ(rig.Module.Frames().size(), frames);
    EXPECT_EQ(DriverCalls(rig.Module), callsAtLoss); // no exchange is even tried
    EXPECT_EQ(rig.Events.Readings.size(), readings); // an old reply is no reading
    EXPECT_FALSE(rig.Run.Snapshot().ReadingOf(1));
    // The poll timer stops and the device watch takes over, so from here a return is learnt from
    // the watch and not by trying the port again.
    EXPECT_FALSE(rig.Timer.Enabled());
    EXPECT_TRUE(rig.Watch.Watching());
    EXPECT_EQ(test::SetAndWait(rig.Run, rig.Loop, "25").Text,
              "No set point can be sent: the module is disconnected");
}

// One way the module can come back: what is plugged in, and what the run must then show and send.
// Every case begins with a set point of 30 on the two-channel module, so differences in the frames
// come from the returning module alone.
struct Return {
    const char* Name;
    ModuleModel::Settings Settings;
    std::string Description;
    std::string Caption;
    int Channels;
    double SetPoint; // 30 clamped to the new limits
    Lines StartUp;
};

// The frames are compared whole and in order. On the heat/cool modules the last four digits of the
// P01 frame are the set point's tenths in hexadecimal: 30.0 is 300, or 012C, and 30 cut to the
// 28.0 limit is 280, or 0118. With one channel, the opening probe is the only frame that starts
// with #.
const Return Returns[] = {
    {"the same module",
     TwoChannelHeatCool(),
     "Heat/Cool Module",
     "Kelvora    Heat/Cool Module.",
     2,
     30.0,
     {"#X01", "*X01", "#X01", "*R01", "*R02", "*P0120012C", "#P0120012C", "*P02200064",
      "#P02200064"}},
    // No usable lower limit: the first parameter only; 30 is clamped to 25.0.
    {"the heat-only model",
     ModuleWith(2, false, -1999, 250),
     "Heater Module",
     "Kelvora    Heater Module",
     2,
     25.0,
     {"#X01", "*X01", "#X01", "*R01", "*R02", "*P012000C8", "#P012000C8"}},
    {"one channel",
     ModuleWith(1, true, 0, 280),
     "Heat/Cool Module",
     "Kelvora    Heat/Cool Module.",
     1,
     28.0,
     {"#X01", "*X01", "*R01", "*R02", "*P01200118", "*P02200064"}},
};

TEST(Replugging, TheReturnStartsUpAgainAndSendsTheLastSetPointWithinTheNewLimits) {
    // A new rig for each case keeps the limits, captions and notices of one return out of the
    // next.
    for (const Return& back : Returns) {
        SCOPED_TRACE(back.Name);
        RunRig fresh;
        fresh.Start();
        ASSERT_TRUE(test::SetAndWait(fresh.Run, fresh.Loop, "30").Result == RequestResult::Sent);
        fresh.Module.Unplug();
        fresh.Loop.RunFor(5000);
        ASSERT_EQ(fresh.Run.Link(), LinkState::Disconnected);

        // The model and the description are swapped while the module is unplugged, so the run can
        // learn of them only by starting up again. Limits or channels kept from before the loss
        // would show in the frames and in the snapshot.
        fresh.Module.Model = ModuleModel(back.Settings);
        fresh.Module.Devices[0].Description = back.Description;
        fresh.Module.Plug();
        // The mark and the tick are read before the watch fires, so the lines from the mark on are
        // the return's alone and the first of them can be checked for delay.
        const std::size_t mark = fresh.Module.Frames().size();
        const std::uint32_t pluggedAt = fresh.Clock.GetTickCount();
        fresh.Watch.Fire();
        fresh.Settle();

        EXPECT_EQ(fresh.Lines(mark), back.StartUp);
        ASSERT_GT(fresh.Module.Frames().size(), mark);
        EXPECT_EQ(fresh.Module.Frames()[mark].Tick, pluggedAt); // the probe goes out at once
        EXPECT_EQ(fresh.Run.Link(), LinkState::Running);
        EXPECT_EQ(fresh.Events.Captions.back(), back.Caption);
        EXPECT_EQ(fresh.Events.Channels.back(), back.Channels);
        EXPECT_EQ(fresh.Events.Sent.back().Source, SetPointSource::Reconnect);
        EXPECT_EQ(fresh.Events.Sent.back().Celsius(), back.SetPoint);
        ASSERT_TRUE(fresh.Run.Snapshot().Limits);
        EXPECT_EQ(fresh.Run.Snapshot().Limits->MaximumTenths, back.Settings.UpperLimitTenths);

        // Polling every 2 s from the end of the start-up.
        const std::size_t after = fresh.Module.Frames().size();
        fresh.Loop.RunFor(10'000);
        // *X01 goes out once in each poll, so its ticks give the poll times. Counting from after
        // the start-up leaves out the start-up's own *X01, and 10,000 ms at 2000 ms each gives
        // five.
        const std::vector<std::uint32_t> polls = fresh.TicksOf("*X01", after);
        ASSERT_EQ(polls.size(), 5u);
        for (std::size_t i = 1; i < polls.size(); ++i)
            EXPECT_EQ(polls[i] - polls[i - 1], 2000u);
        EXPECT_EQ(fresh.Events.Notices.size(), 1u); // the loss, and nothing since
    }
}

TEST_F(RunAtThirty, AReturnSeenBeforeTheLossWasNoticedIsActedOnAtOnce) {
    // Unplugged and plugged in again between two polls.
    rig.Module.Unplug();
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    // Firing the watch has left the link Running, and the frames from here on begin with the
    // start-up's. The next poll is due within the 3000 ms; it meets the loss, gives the one
    // notice, and the run then reopens without the watch firing again.
    const std::size_t mark = rig.Module.Frames().size();
    rig.Loop.RunFor(3000);
    rig.Settle();
    EXPECT_EQ(rig.Events.Notices.size(), 1u);
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    const Lines sent = rig.Lines(mark);
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(Lines(sent.begin(), sent.begin() + 5),
              (Lines{"#X01", "*X01", "#X01", "*R01", "*R02"}));
}

// The watch can fire while the module is still away. The failed attempt must add no second notice
// and must leave the watch on, or a later return would go unseen.
TEST_F(RunAtThirty, AModuleNotYetBackLeavesTheRunWaitingQuietly) {
    Unplug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::Disconnected);
    EXPECT_EQ(rig.Events.Notices.size(), 1u);
    EXPECT_TRUE(rig.Watch.Watching());
}

TEST_F(RunAtThirty, AModuleThatComesBackSilentIsNotRespondingAndStillWatchedFor) {
    Unplug();
    // The device will open but its controller will not answer, so the return gets as far as the
    // probe and ends as NotResponding instead of Disconnected.
    for (auto& channel : rig.Module.Model.Channels)
        channel.Silent = true;
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::NotResponding);
    ASSERT_EQ(rig.Events.Notices.size(), 2u);
    EXPECT_EQ(rig.Events.Notices[1].Text, ModuleRun::NotRespondingNotice);
    EXPECT_FALSE(rig.Events.Notices[1].Holds);
    const std::size_t mark = rig.Module.Frames().size();
    rig.Loop.RunFor(10'000);
    EXPECT_TRUE(rig.Lines(mark).empty()); // no polling

    // Plugged out and in again, now answering.
    rig.Module.Unplug();
    for (auto& channel : rig.Module.Model.Channels)
        channel.Silent = false;
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    // The set point outlives both the loss and the failed return: 30.0 goes out although nobody
    // has asked for it again.
    EXPECT_EQ(rig.Events.Sent.back().Celsius(), 30.0);
}

TEST_F(RunAtThirty, ClosingWhileDisconnectedEndsAtOnceWithoutCloseDown) {
    Unplug();
    const std::size_t frames = rig.Module.Frames().size();
    const std::uint64_t now = rig.Loop.Now();
    rig.Run.RequestClose();
    // Running for 0 ms handles only what is due now, so the close has to finish without any wait.
    // The unchanged time and frame count below confirm it.
    rig.Loop.RunFor(0);
    EXPECT_TRUE(rig.Run.Closed());
    EXPECT_EQ(rig.Run.Link(), LinkState::Closed);
    EXPECT_EQ(rig.Loop.Now(), now);
    EXPECT_EQ(rig.Module.Frames().size(), frames);
    EXPECT_EQ(rig.Events.Notices.size(), 1u);
    EXPECT_FALSE(rig.Watch.Watching());
}

TEST_F(RunAtThirty, AClosePutDuringTheReopenEndsTheRunWithoutTheLinkBack) {
    rig.Run.ExpectAcknowledgements(true);
    Unplug();
    test::LastHeldNotice holding;
    // Subscribed after the loss, so the notice held here can come only from the reopen.
    const Subscription watching(rig.Run, holding);
    // The module opens again, but setting up its port fails: a box that
    // holds the reopen, and the operator closes meanwhile.
    rig.Module.FailCall(Call::SetBaudRate, FT_IO_ERROR, 1);
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Loop.RunUntil([&] { return holding.Held != 0; });
    ASSERT_NE(holding.Held, 0u);
    const std::size_t mark = rig.Module.Frames().size();
    // The close is asked for before the box is acknowledged, so it is already waiting when the
    // reopen goes on. The other way round, the start-up could continue first.
    rig.Run.RequestClose();
    rig.Run.Acknowledge(holding.Held);
    rig.Settle();

    EXPECT_EQ(rig.Run.Link(), LinkState::Closed);
    EXPECT_TRUE(rig.Events.Back.empty());
    EXPECT_EQ(rig.Run.Snapshot().Counters.Reconnects, 0u);
    // Nothing of the start-up went out, only the close-down.
    EXPECT_EQ(rig.Lines(mark), (Lines{"*Z02", "#Z02"}));
}

// Silence from the controller is not a failing driver call. The device is still there, so the run
// stays Running through a minute of unanswered polls, with no notice.
TEST_F(RunAtThirty, ASilentControllerIsNotALostLink) {
    for (auto& channel : rig.Module.Model.Channels)
        channel.Silent = true;
    rig.Loop.RunFor(60'000);
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    EXPECT_TRUE(rig.Events.Notices.empty());
}

TEST_F(RunAtThirty, ASetCutShortByTheLossGoesOutOnTheReturn) {
    rig.Loop.At(1000, [&] { rig.Module.Unplug(); }); // during the pause
    const RequestOutcome outcome = test::SetAndWait(rig.Run, rig.Loop, "42");
    // Dropped tells the requester that this request did not go out, yet the outcome still carries
    // the point of 420 tenths, which the run keeps for the return.
    EXPECT_EQ(outcome.Result, RequestResult::Dropped);
    ASSERT_TRUE(outcome.Point);
    EXPECT_EQ(outcome.Point->Tenths, 420);
    EXPECT_EQ(rig.Run.Link(), LinkState::Disconnected);
    EXPECT_FALSE(rig.Events.Delivered.back());
    EXPECT_EQ(rig.Events.Notices.size(), 1u);
    // Until it goes out, what everyone sees is the set point the module has.
    EXPECT_EQ(rig.Run.Snapshot().SetPointTenths, 300);

    rig.Module.Plug();
    const std::size_t mark = rig.Module.Frames().size();
    rig.Watch.Fire();
    rig.Settle();
    const Lines sent = rig.Lines(mark);
    ASSERT_GE(sent.size(), 4u);
    // The start-up's own frames come first, so only the last four are compared. 01A4 is 420
    // tenths, the set point that was cut short and not the 300 the module had before.
    EXPECT_EQ(Lines(sent.end() - 4, sent.end()),
              (Lines{"*P012001A4", "#P012001A4", "*P02200064", "#P02200064"}));
    EXPECT_EQ(rig.Run.Snapshot().SetPointTenths, 420);
}

TEST(UnpluggedDuringStartUp, TheReturnSendsTheFirstSetPointAsTheStartUpWould) {
    // No set point has gone out before this loss, so the return has only the 20.0 given to Start
    // to send: 200 tenths, the 00C8 in the P01 frames below. Lines(1) skips the probe sent before
    // the unplugging.
    RunRig rig;
    rig.Loop.At(100, [&] { rig.Module.Unplug(); }); // during the probe's wait
    rig.Start(20.0);
    EXPECT_EQ(rig.Run.Link(), LinkState::Disconnected);
    EXPECT_EQ(rig.Lines(), (Lines{"#X01"}));
    ASSERT_EQ(rig.Events.Notices.size(), 1u);

    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    EXPECT_EQ(rig.Lines(1), (Lines{"#X01", "*X01", "#X01", "*R01", "*R02", "*P012000C8",
                                   "#P012000C8", "*P022000B4", "#P022000B4"}));
}

} // namespace
} // namespace kelvora
