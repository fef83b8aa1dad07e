// Requests to a run from whoever holds it: a set point's ticket and how it
// ends, refusals, and a start-up that waits for its module.
#include "run/support/run_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::RunRig;
using Dropped = std::vector<std::pair<std::uint64_t, std::string>>;

TEST(SetPointRequests, EachAcceptedRequestEndsSentOrDroppedUnderItsTicket) {
    RunRig rig;
    rig.Start();
    const ModuleRun::Answer first = rig.Run.RequestSetPoint("25");
    ASSERT_TRUE(first.Accepted);
    EXPECT_EQ(rig.Events.Sent.back().Ticket, first.Ticket);

    // Two requests during a poll's exchange: the later takes the earlier's place.
    ModuleRun::Answer replaced, later;
    rig.Loop.At(2100, [&] {
        replaced = rig.Run.RequestSetPoint("26");
        later = rig.Run.RequestSetPoint("27");
    });
    rig.Loop.RunFor(6000);
    EXPECT_TRUE(replaced.Accepted && later.Accepted);
    EXPECT_NE(replaced.Ticket, later.Ticket);
    EXPECT_EQ(rig.Events.Dropped, (Dropped{{replaced.Ticket, "a later set point took its place"}}));
    EXPECT_EQ(rig.Events.Sent.back().Ticket, later.Ticket);
    EXPECT_EQ(rig.Events.Sent.back().Value, 27.0);

    // One still waiting, behind a Set's pause, when the run closes.
    ModuleRun::Answer waiting;
    rig.Loop.At(1000, [&] {
        waiting = rig.Run.RequestSetPoint("29");
        rig.Run.RequestClose();
    });
    ASSERT_TRUE(rig.Run.RequestSetPoint("28").Accepted);
    EXPECT_EQ(rig.Events.Sent.back().Value, 28.0);
    EXPECT_EQ(rig.Events.Dropped.back(),
              (std::pair<std::uint64_t, std::string>{waiting.Ticket, "Kelvora is closing"}));
}

TEST(SetPointRequests, RefusedWithAReason) {
    RunRig rig;
    rig.Module.Model.Channels[0].Silent = true;
    rig.Start();
    ASSERT_EQ(rig.Run.Link(), LinkState::NotResponding);
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"abc", "'abc' is not a valid set point"},
        {"25,0", "'25,0' is not a valid set point"},
        {"25", "No set point can be sent: the module is not responding"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const ModuleRun::Answer answer = rig.Run.RequestSetPoint(row.text);
        EXPECT_FALSE(answer.Accepted);
        EXPECT_EQ(answer.Error, row.error);
    }
    EXPECT_TRUE(rig.Events.Sent.empty());
}

TEST(WaitingStart, WithoutAModuleTheRunWaitsForOneInsteadOfDemoMode) {
    RunRig rig;
    rig.Module.Unplug();
    rig.Run.Start([] { return std::optional<double>(22.0); }, true);
    EXPECT_EQ(rig.Run.Link(), LinkState::Disconnected);
    EXPECT_TRUE(rig.Events.Notices.empty());
    EXPECT_TRUE(rig.Watch.Watching());
    EXPECT_TRUE(rig.Module.Frames().empty());

    rig.Module.Plug();
    rig.Watch.Fire();
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    EXPECT_EQ(rig.Events.Sent.back().Source, SetPointSource::StartUp);
    EXPECT_EQ(rig.Events.Sent.back().Value, 22.0);
}

} // namespace
} // namespace kelvora
