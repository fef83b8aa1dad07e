// Requests from several requesters at once (a script on the socket, a broker,
// a program) meet a Set's pause, a box that holds the run, and a close: none
// runs inside another, and each ends once, after it returned, in the run's
// order.
#include "run/subscription.h"
#include "run/support/run_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace kelvora {
namespace {

using test::RunRig;

// Everyone who asks the run for something, and what they were told.
class Requesters final : public RunObserver {
public:
    enum Who { Socket, Broker, Program };

    explicit Requesters(ModuleRun& run) : m_run(run), m_following(run, *this) {}

    void Ask(Who who) {
        m_asking = true;
        RequestDone done = [this](const RequestOutcome& outcome) {
            // Never from inside a request: its ticket is given first.
            EndedInsideARequest += m_asking ? 1 : 0;
            Ends.push_back(outcome);
        };
        const std::uint64_t ticket =
            who == Program ? m_run.RequestProgramSetPoint(TenthsOf(who), std::move(done))
                           : m_run.RequestSetPoint(TenthsOf(who), std::move(done));
        m_asking = false;
        Asked[ticket] = who;
    }
    // How many times the ticket ended.
    int EndsOf(std::uint64_t ticket) const {
        return static_cast<int>(std::count_if(
            Ends.begin(), Ends.end(), [&](const auto& end) { return end.Ticket == ticket; }));
    }
    const RequestOutcome* EndOf(Who who) const {
        for (const auto& [ticket, asker] : Asked)
            if (asker == who)
                for (const RequestOutcome& end : Ends)
                    if (end.Ticket == ticket)
                        return &end;
        return nullptr;
    }
    static std::int64_t TenthsOf(Who who) {
        return who == Socket ? 310 : who == Broker ? 320 : 330;
    }

    std::map<std::uint64_t, Who> Asked;
    std::vector<RequestOutcome> Ends;
    int EndedInsideARequest = 0;

private:
    ModuleRun& m_run;
    Subscription m_following;
    bool m_asking = false;
};

using Who = Requesters::Who;
using Order = std::array<Who, 3>;

std::vector<Order> EveryOrder() {
    Order order{Who::Socket, Who::Broker, Who::Program};
    std::vector<Order> orders;
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    return orders;
}

std::string Describe(const Order& order) {
    std::string text;
    for (Who who : order)
        text += who == Who::Socket ? "socket " : who == Who::Broker ? "broker " : "program ";
    return text;
}

// Channel 1's first frame for a set point above 5 degrees on this module.
std::string P01Frame(std::int64_t tenths) {
    char frame[32];
    std::snprintf(frame, sizeof frame, "*P0120%04llX", static_cast<long long>(tenths));
    return frame;
}

// Each ticket ended exactly once, never inside a request;
// the set points that went out reached the module in the order of their ends.
void ExpectOneEndEachInOrder(const RunRig& rig, const Requesters& asked) {
    EXPECT_EQ(asked.EndedInsideARequest, 0);
    for (const auto& [ticket, who] : asked.Asked)
        EXPECT_EQ(asked.EndsOf(ticket), 1) << "ticket " << ticket;
    std::vector<std::string> sentInOrder;
    for (const RequestOutcome& end : asked.Ends)
        if (end.Result == RequestResult::Sent && end.Point)
            sentInOrder.push_back(P01Frame(end.Point->Tenths));
    std::vector<std::string> atTheModule;
    for (const std::string& line : rig.Lines())
        if (std::find(sentInOrder.begin(), sentInOrder.end(), line) != sentInOrder.end() &&
            (atTheModule.empty() || atTheModule.back() != line))
            atTheModule.push_back(line);
    EXPECT_EQ(atTheModule, sentInOrder);
}

TEST(Reentrancy, RequestsDuringASetsPauseEndOnceInOrder) {
    for (const Order& order : EveryOrder()) {
        SCOPED_TRACE(Describe(order));
        RunRig rig;
        rig.Start();
        Requesters asked(rig.Run);
        rig.Run.RequestSetPoint(300); // the window's Set: its pause begins
        rig.Loop.At(1000, [&] {
            for (Who who : order)
                asked.Ask(who);
        });
        rig.Settle();
        rig.Loop.RunFor(4000);
        rig.Settle();
        ExpectOneEndEachInOrder(rig, asked);
        // Of the two Sets asked together the later went out; the program's
        // set point gave way to it and went out after it.
        const Who laterSet = std::find(order.begin(), order.end(), Who::Socket) <
                                     std::find(order.begin(), order.end(), Who::Broker)
                                 ? Who::Broker
                                 : Who::Socket;
        const Who earlierSet = laterSet == Who::Socket ? Who::Broker : Who::Socket;
        ASSERT_TRUE(asked.EndOf(laterSet) && asked.EndOf(earlierSet) && asked.EndOf(Who::Program));
        EXPECT_EQ(asked.EndOf(laterSet)->Result, RequestResult::Sent);
        EXPECT_EQ(asked.EndOf(earlierSet)->Result, RequestResult::Dropped);
        EXPECT_EQ(asked.EndOf(earlierSet)->Text, "a later set point took its place");
        EXPECT_EQ(asked.EndOf(Who::Program)->Result, RequestResult::Sent);
        EXPECT_EQ(rig.Run.Snapshot().SetPointTenths, 330);
    }
}

TEST(Reentrancy, RequestsDuringABoxThatHoldsTheRunWaitForItsAcknowledgement) {
    for (const Order& order : EveryOrder()) {
        SCOPED_TRACE(Describe(order));
        RunRig rig;
        rig.Run.ExpectAcknowledgements(true);
        rig.Start();
        Requesters asked(rig.Run);
        // The next poll's read fails: its box holds the run for 5 s.
        rig.Module.FailCall(VirtualModule::Call::Read, FT_IO_ERROR, 1);
        test::LastHeldNotice holding;
        const Subscription watching(rig.Run, holding);
        rig.Loop.RunUntil([&] { return holding.Held != 0; });
        ASSERT_NE(holding.Held, 0u);
        const std::size_t framesWhileHeld = rig.Module.Frames().size();
        for (Who who : order)
            asked.Ask(who);
        rig.Loop.RunFor(5000);
        // Nothing went out while the box was up, and nothing has ended.
        EXPECT_EQ(rig.Module.Frames().size(), framesWhileHeld);
        EXPECT_TRUE(std::none_of(asked.Ends.begin(), asked.Ends.end(), [](const auto& end) {
            return end.Result == RequestResult::Sent;
        }));
        rig.Run.Acknowledge(holding.Held);
        rig.Settle();
        rig.Loop.RunFor(4000);
        rig.Settle();
        ExpectOneEndEachInOrder(rig, asked);
        EXPECT_EQ(rig.Run.Snapshot().SetPointTenths, 330);
    }
}

TEST(Reentrancy, RequestsDuringACloseAreRefusedAndTheCloseDownIsLast) {
    for (const Order& order : EveryOrder()) {
        SCOPED_TRACE(Describe(order));
        RunRig rig;
        rig.Start();
        Requesters asked(rig.Run);
        rig.Loop.At(2050, [&] { rig.Run.RequestClose(); }); // inside a poll
        rig.Loop.At(2100, [&] {
            for (Who who : order)
                asked.Ask(who);
        });
        rig.Settle();
        rig.Loop.RunFor(3000);
        ExpectOneEndEachInOrder(rig, asked);
        for (Who who : order) {
            ASSERT_TRUE(asked.EndOf(who));
            EXPECT_EQ(asked.EndOf(who)->Result, RequestResult::Refused);
            EXPECT_EQ(asked.EndOf(who)->Reason, Refusal::Closing);
        }
        const std::vector<std::string> lines = rig.Lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"*Z02", "#Z02"}));
        EXPECT_EQ(rig.Run.Link(), LinkState::Closed);
    }
}

} // namespace
} // namespace kelvora
