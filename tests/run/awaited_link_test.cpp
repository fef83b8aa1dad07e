// A run on a driver whose writes and reads end later, from the event loop, as
// a real port's do: the same frames at the same times, failures told as from
// a driver that ends them at once, and a run that goes away mid-read
// cancelling its read.
#include "run/support/run_rig.h"
#include "support/deferring_driver.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvora {
namespace {

using test::DeferringDriver;
using test::RunRig;

// RunRig's parts, with the deferring driver between the run and the module.
struct DeferredRig {
    DeferredRig() { Run->Subscribe(Events); }
    ~DeferredRig() {
        if (Run)
            Run->Unsubscribe(Events);
    }
    void Settle() {
        Loop.RunUntil([this] { return !Run->Busy(); }, 60'000);
    }

    VirtualClock Clock{1000};
    VirtualModule Module{Clock, test::TwoChannelHeatCool(), {{"Heat/Cool Module", "S9040401"}}};
    DeferringDriver Driver{Module};
    test::VirtualEventLoop Loop{Clock};
    test::VirtualTimer Timer{Loop, 2000};
    test::ManualWatch Watch;
    std::unique_ptr<ModuleRun> Run =
        std::make_unique<ModuleRun>(Driver, RunContext{Loop, Timer, Clock, Clock, &Watch});
    test::RecordingObserver Events;
};

// Runs the loop, letting held writes go, until a read is held.
void UntilAReadIsHeld(DeferredRig& rig) {
    rig.Driver.EndFromLoop(nullptr);
    for (int i = 0; i < 100 && !rig.Driver.HoldingRead(); ++i) {
        rig.Loop.RunUntil([&] { return rig.Driver.Holding(); });
        if (rig.Driver.Holding() && !rig.Driver.HoldingRead())
            rig.Driver.End();
    }
}

TEST(AwaitedLink, EndsToldFromTheLoopGiveTheSameFramesAtTheSameTimes) {
    RunRig direct;
    DeferredRig deferred;
    deferred.Driver.EndFromLoop(&deferred.Loop);
    direct.Start();
    deferred.Run->Start([] { return std::optional<std::int64_t>(200); });
    deferred.Settle();
    ASSERT_EQ(deferred.Run->Link(), LinkState::Running);
    direct.Loop.RunFor(10'000);
    test::SetAndWait(direct.Run, direct.Loop, "30");
    deferred.Loop.RunFor(10'000);
    test::SetAndWait(*deferred.Run, deferred.Loop, "30");

    const auto& want = direct.Module.Frames();
    const auto& got = deferred.Module.Frames();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Line, want[i].Line) << i;
        EXPECT_EQ(got[i].Tick, want[i].Tick) << i << " " << want[i].Line;
    }
    EXPECT_EQ(deferred.Events.Taken, direct.Events.Taken);
    EXPECT_EQ(deferred.Loop.Waits, direct.Loop.Waits);
}

TEST(AwaitedLink, AReadThatFailsLaterIsToldOnceItsExchangeHasEnded) {
    DeferredRig rig;
    rig.Driver.EndFromLoop(&rig.Loop);
    rig.Run->Start([] { return std::optional<std::int64_t>(200); });
    rig.Settle();
    ASSERT_EQ(rig.Run->Link(), LinkState::Running);

    // The next poll's first read is held, then fails.
    UntilAReadIsHeld(rig);
    ASSERT_TRUE(rig.Driver.HoldingRead());
    // The job waits in the read; the loop goes on without it.
    bool ranMeanwhile = false;
    rig.Loop.At(50, [&] { ranMeanwhile = true; });
    rig.Loop.RunFor(100);
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_TRUE(rig.Events.Notices.empty());
    rig.Driver.EndFromLoop(&rig.Loop);
    rig.Driver.End(FT_IO_ERROR);
    rig.Settle();

    ASSERT_EQ(rig.Events.Notices.size(), 1u);
    EXPECT_EQ(rig.Events.Notices[0].Kind, NoticeKind::Error);
    EXPECT_EQ(rig.Events.Notices[0].Text, "FT_Read - General IO Error...");
    EXPECT_EQ(rig.Run->Link(), LinkState::Running);
    EXPECT_EQ(rig.Run->Snapshot().Counters.ExchangeFailures, 1u);
}

TEST(AwaitedLink, ARunThatGoesAwayMidReadCancelsTheRead) {
    DeferredRig rig;
    rig.Driver.EndFromLoop(&rig.Loop);
    rig.Run->Start([] { return std::optional<std::int64_t>(200); });
    rig.Settle();
    UntilAReadIsHeld(rig);
    ASSERT_TRUE(rig.Driver.HoldingRead());
    EXPECT_EQ(rig.Driver.Cancelled, 0);

    rig.Run->Unsubscribe(rig.Events);
    rig.Run.reset();
    EXPECT_EQ(rig.Driver.Cancelled, 1);
    EXPECT_FALSE(rig.Driver.Holding());
    rig.Loop.RunFor(5000); // nothing is left to wake what has gone
}

} // namespace
} // namespace kelvora
