// Requests to a run from whoever holds it: tickets that come back at once,
// one outcome per ticket in the run's order, refusals with a reason, and a
// start-up that waits for its module.
#include "controller/command_frame.h"
#include "controller/text_conversion.h"
#include "run/support/run_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::RunRig;
using Dropped = std::vector<std::pair<std::uint64_t, std::string>>;

TEST(SetPointRequests, EachRequestEndsOnceUnderItsTicketAfterItReturned) {
    RunRig rig;
    rig.Start();
    // Nothing happens inside the request: its outcome comes from the loop.
    const std::uint64_t first = rig.Run.RequestSetPoint(250, rig.Events.Record());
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
        replaced = rig.Run.RequestSetPoint(260, rig.Events.Record());
        later = rig.Run.RequestSetPoint(270, rig.Events.Record());
    });
    rig.Loop.RunFor(6000);
    EXPECT_NE(replaced, later);
    EXPECT_EQ(rig.Events.Dropped, (Dropped{{replaced, "a later set point took its place"}}));
    EXPECT_EQ(rig.Events.Sent.back().Ticket, later);
    EXPECT_EQ(rig.Events.Sent.back().Tenths, 270);

    // One still waiting, behind a Set's pause, when the run closes.
    std::uint64_t waiting = 0;
    rig.Loop.At(1000, [&] {
        waiting = rig.Run.RequestSetPoint(290, rig.Events.Record());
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
    // What is no set point never reaches the run: its entry refuses it
    // (controller/text_conversion.h).
    struct Row {
        bool closing;
        Refusal reason;
        const char* error;
    };
    const Row rows[] = {
        {false, Refusal::NotRunning, "No set point can be sent: the module is not responding"},
        {true, Refusal::Closing, "Kelvora is closing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        if (row.closing)
            rig.Run.RequestClose();
        const RequestOutcome outcome = test::SetAndWait(rig.Run, rig.Loop, "25");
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
    // A Set that is dropped for the close and one that is refused: the asker
    // leaves before either has ended.
    rig.Run.RequestSetPoint(250, life->Guard([&](const RequestOutcome&) { ++told; }));
    rig.Run.RequestClose();
    rig.Run.RequestSetPoint(260, life->Guard([&](const RequestOutcome&) { ++told; }));
    life.reset();
    rig.Settle();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(rig.Run.Link(), LinkState::Closed);
}

// The set-point frames the module received from `from` on, channel 1's.
std::vector<std::string> SetPointFrames(const RunRig& rig, std::size_t from) {
    std::vector<std::string> frames;
    const auto& received = rig.Module.Frames();
    for (std::size_t i = from; i < received.size(); ++i)
        if (received[i].Line.rfind("*P", 0) == 0)
            frames.push_back(received[i].Line);
    return frames;
}

TEST(Clamping, TheFirstSetPointStaysBelowTheMaximumAndASetWithinBothLimits) {
    const ModuleModel::Settings tenToTwentyFive = ModuleWith(2, true, 100, 250);
    const struct {
        double First;
        std::vector<std::string> Frames;
    } starts[] = {
        {30.0, {"*P012000FA", "*P022000E6"}},
        // Below the minimum it goes out as asked for.
        {-10.0, {"*P01A00096", "*P02A00064"}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.First);
        RunRig rig(tenToTwentyFive);
        rig.Start(start.First);
        EXPECT_EQ(SetPointFrames(rig, 0), start.Frames);
        EXPECT_EQ(rig.Events.Sent.back().RequestedTenths, SetPointTenths(start.First));
    }
    RunRig rig(tenToTwentyFive);
    rig.Start();
    for (const auto& [text, frames] :
         {std::pair<std::string, std::vector<std::string>>{"30", {"*P012000FA", "*P022000E6"}},
          {"5", {"*P01200064", "*P02200050"}}}) {
        SCOPED_TRACE(text);
        const std::size_t mark = rig.Module.Frames().size();
        const RequestOutcome outcome = test::SetAndWait(rig.Run, rig.Loop, text);
        EXPECT_EQ(SetPointFrames(rig, mark), frames);
        ASSERT_TRUE(outcome.Point);
        EXPECT_TRUE(outcome.Point->Clamped());
    }
}

TEST(Clamping, EveryOneDecimalValueGoesOutAsItsTenthsWithinTheLimits) {
    // A heat/cool module that takes both parameters, and a heater without a
    // usable lower limit (no second parameter, a minimum of 0.0).
    const struct {
        ModuleModel::Settings Settings;
        const char* Description;
        std::int64_t Minimum;
    } modules[] = {
        {ModuleWith(1, true, -1998, 9999), "Heat/Cool Module", -1998},
        {ModuleWith(1, false, -1999, 9999), "Heater Module", 0},
    };
    for (const auto& module : modules) {
        SCOPED_TRACE(module.Description);
        RunRig rig(module.Settings, module.Description);
        rig.Start();
        const bool second = module.Minimum != 0;
        for (std::int64_t tenths = -MostSetPointTenths; tenths <= MostSetPointTenths; ++tenths) {
            const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
            const std::string text = (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) +
                                     "." + std::to_string(magnitude % 10);
            const std::size_t mark = rig.Module.Frames().size();
            test::SetAndWait(rig.Run, rig.Loop, text);
            const std::int64_t x = std::clamp<std::int64_t>(tenths, module.Minimum, 9999);
            const SetPointParameters p = ComputeSetPointParameters(x, module.Settings.HeatCool);
            std::vector<std::string> expected{SetPointFrame(1, x < 0, p.P01).substr(0, 10)};
            if (second)
                expected.push_back(SetPointFrame(2, x < 0, p.P02).substr(0, 10));
            ASSERT_EQ(SetPointFrames(rig, mark), expected) << text;
        }
    }
}

TEST(WaitingStart, WithoutAModuleTheRunWaitsForOneInsteadOfDemoMode) {
    RunRig rig;
    rig.Module.Unplug();
    rig.Run.Start([] { return std::optional<std::int64_t>(220); }, true);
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
