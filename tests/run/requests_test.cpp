// Requests to a run from whoever holds it: tickets that come back at once,
// one outcome per ticket in the run's order, refusals with a reason, and a
// start-up that waits for its module.
#include "run/requester_life.h"
#include "run/support/run_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kelvora {
namespace {

using test::RunRig;
using Dropped = std::vector<std::pair<std::uint64_t, std::string>>;

TEST(SetPointRequests, EachRequestEndsOnceUnderItsTicketAfterItReturned) {
    RunRig rig;
    rig.Start();
    // Nothing happens inside the request: its outcome comes from the loop.
    const std::uint64_t first = rig.Run.RequestSetPoint("25", ".", rig.Events.Record());
    EXPECT_TRUE(rig.Events.Outcomes.empty());
    EXPECT_EQ(rig.Events.Pauses, 0);
    rig.Loop.RunUntil([&] { return !rig.Events.Outcomes.empty(); });
    ASSERT_EQ(rig.Events.Outcomes.size(), 1u);
    EXPECT_EQ(rig.Events.Outcomes[0].Ticket, first);
    EXPECT_EQ(rig.Events.Outcomes[0].Result, RequestResult::Sent);
    EXPECT_EQ(rig.Events.Outcomes[0].Point->Tenths, 250);

    // Two requests during a poll's exchange: the later takes the earlier's place.
    std::uint64_t replaced = 0, later = 0;
    rig.Loop.At(2100, [&] {
        replaced = rig.Run.RequestSetPoint("26", ".", rig.Events.Record());
        later = rig.Run.RequestSetPoint("27", ".", rig.Events.Record());
    });
    rig.Loop.RunFor(6000);
    EXPECT_NE(replaced, later);
    EXPECT_EQ(rig.Events.Dropped, (Dropped{{replaced, "a later set point took its place"}}));
    EXPECT_EQ(rig.Events.Sent.back().Ticket, later);
    EXPECT_EQ(rig.Events.Sent.back().Tenths, 270);

    // One still waiting, behind a Set's pause, when the run closes.
    std::uint64_t waiting = 0;
    rig.Loop.At(1000, [&] {
        waiting = rig.Run.RequestSetPoint("29", ".", rig.Events.Record());
        rig.Run.RequestClose(rig.Events.Record());
    });
    ASSERT_EQ(test::SetAndWait(rig.Run, rig.Loop, "28").Result, RequestResult::Sent);
    EXPECT_EQ(rig.Events.Sent.back().Tenths, 280);
    rig.Loop.RunFor(1000);
    EXPECT_EQ(rig.Events.Dropped.back(),
              (std::pair<std::uint64_t, std::string>{waiting, "Kelvora is closing"}));
    // Every ticket ended exactly once.
    std::vector<std::uint64_t> tickets;
    for (const RequestOutcome& outcome : rig.Events.Outcomes)
        tickets.push_back(outcome.Ticket);
    std::sort(tickets.begin(), tickets.end());
    EXPECT_EQ(std::adjacent_find(tickets.begin(), tickets.end()), tickets.end());
}

TEST(SetPointRequests, RefusedWithAReasonCode) {
    RunRig rig;
    rig.Module.Model.Channels[0].Silent = true;
    rig.Start();
    ASSERT_EQ(rig.Run.Link(), LinkState::NotResponding);
    struct Row {
        const char* text;
        Refusal reason;
        const char* error;
    };
    const Row rows[] = {
        {"abc", Refusal::InvalidValue, "'abc' is not a valid set point"},
        {"25,0", Refusal::InvalidValue, "'25,0' is not a valid set point"},
        {"25", Refusal::NotRunning, "No set point can be sent: the module is not responding"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const RequestOutcome outcome = test::SetAndWait(rig.Run, rig.Loop, row.text);
        EXPECT_EQ(outcome.Result, RequestResult::Refused);
        EXPECT_EQ(outcome.Reason, row.reason);
        EXPECT_EQ(outcome.Text, row.error);
    }
    EXPECT_TRUE(rig.Events.Sent.empty());
}

TEST(CloseRequests, EveryAskerHearsOfItsOwnClose) {
    RunRig rig;
    rig.Start();
    // Two while the first waits for the poll in progress, one once closed.
    std::uint64_t first = 0, second = 0;
    rig.Loop.At(2050, [&] {
        first = rig.Run.RequestClose(rig.Events.Record());
        second = rig.Run.RequestClose(rig.Events.Record());
    });
    rig.Settle();
    rig.Loop.RunFor(3000);
    ASSERT_EQ(rig.Run.Link(), LinkState::Closed);
    const std::uint64_t late = rig.Run.RequestClose(rig.Events.Record());
    rig.Loop.RunFor(0);

    std::vector<std::uint64_t> ended;
    for (const RequestOutcome& outcome : rig.Events.Outcomes) {
        EXPECT_EQ(outcome.Result, RequestResult::Sent);
        ended.push_back(outcome.Ticket);
    }
    EXPECT_EQ(ended, (std::vector<std::uint64_t>{first, second, late}));
    EXPECT_EQ(rig.Events.CloseDowns, 1);
}

TEST(SetPointRequests, AnAskerThatHasGoneHearsNothing) {
    RunRig rig;
    rig.Start();
    int told = 0;
    auto life = std::make_unique<RequesterLife>();
    // A Set that goes out and one that is refused: the asker leaves before
    // either has ended.
    rig.Run.RequestSetPoint("25", ".", life->Guard([&](const RequestOutcome&) { ++told; }));
    rig.Run.RequestSetPoint("abc", ".", life->Guard([&](const RequestOutcome&) { ++told; }));
    life.reset();
    rig.Settle();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(rig.Run.Snapshot().SetPointTenths, 250);
}

TEST(WaitingStart, WithoutAModuleTheRunWaitsForOneInsteadOfDemoMode) {
    RunRig rig;
    rig.Module.Unplug();
    rig.Run.Start([] { return std::optional<double>(22.0); }, true);
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::Disconnected);
    EXPECT_TRUE(rig.Events.Notices.empty());
    EXPECT_TRUE(rig.Watch.Watching());
    EXPECT_TRUE(rig.Module.Frames().empty());
    // Never there is never lost.
    EXPECT_TRUE(rig.Events.Lost.empty());

    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Run.Link(), LinkState::Running);
    EXPECT_EQ(rig.Events.Sent.back().Source, SetPointSource::StartUp);
    EXPECT_EQ(rig.Events.Sent.back().Tenths, 220);
    EXPECT_TRUE(rig.Events.Back.empty());
}

} // namespace
} // namespace kelvora
