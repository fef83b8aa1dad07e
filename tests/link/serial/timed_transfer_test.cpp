/*
 * Tests the loop that moves a block of bytes through a port until all are moved, the deadline
 * passes, the port hangs up or a call fails. FakePort supplies the move, poll and clock functions
 * the loop works with, answers from two scripts and advances its own time, so nothing here sleeps
 * and times can be compared exactly. Afterwards the tests read from it at which offsets the loop
 * moved and how long it was ready to wait.
 */
#include "link/serial/timed_transfer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the fake port does on one call: a result and, for -1, the errno.
struct Step {
    // For a move, the number of bytes; for a poll, the event bits, or 0 when its time ran out.
    int Result;
    int Error = 0;
};

// A descriptor played from scripts, on a clock of its own. A move costs
// 1 ms; a poll that finds nothing lets its whole timeout pass. When a
// script runs out its last step repeats for ever, so a loop that ignores
// the deadline is caught by the move limit instead of hanging the test.
class FakePort {
public:
    FakePort(std::vector<Step> moves, std::vector<Step> polls)
        : m_moves(moves.begin(), moves.end()), m_polls(polls.begin(), polls.end()) {}

    // The functions hold a pointer to this object, so it has to stay in place and outlive the
    // transfer.
    TransferPort Port() {
        return {[this](std::size_t offset, std::size_t count) { return Move(offset, count); },
                [this](short events, int timeoutMs) { return Poll(events, timeoutMs); },
                [this] { return m_now; }};
    }

    Clock::time_point Start() const { return m_start; }
    Clock::time_point Now() const { return m_now; }
    const std::vector<std::size_t>& Offsets() const { return m_offsets; }
    const std::vector<int>& PollTimeouts() const { return m_pollTimeouts; }

private:
    // The script must hold at least one step, and its last step is never removed; front would
    // otherwise be called on an empty queue.
    static Step Next(std::deque<Step>& script) {
        const Step step = script.front();
        if (script.size() > 1)
            script.pop_front();
        return step;
    }

    ssize_t Move(std::size_t offset, std::size_t count) {
        m_now += 1ms;
        m_offsets.push_back(offset);
        // Returning an error as well as recording the failure gives the loop a way to end.
        if (m_offsets.size() > 100000) {
            ADD_FAILURE() << "the transfer does not end";
            errno = EIO;
            return -1;
        }
        const Step step = Next(m_moves);
        errno = step.Error;
        // Never more than was asked for, as with a real descriptor: a step of 4 with 3 bytes left
        // to move yields 3.
        return step.Result > 0 ? static_cast<ssize_t>(std::min<std::size_t>(
                                     static_cast<std::size_t>(step.Result), count))
                               : step.Result;
    }

    int Poll(short events, int timeoutMs) {
        EXPECT_TRUE(events == POLLIN || events == POLLOUT);
        m_pollTimeouts.push_back(timeoutMs);
        const Step step = Next(m_polls);
        // Ready, failed and interrupted polls take no time. In the row where poll is interrupted
        // for ever, the clock therefore advances only by the 1 ms of each move.
        if (step.Result == 0)
            m_now += std::chrono::milliseconds(timeoutMs);
        errno = step.Error;
        return step.Result;
    }

    Clock::time_point m_start = Clock::time_point(1000s);
    // Takes its value from m_start, which must stay declared before it.
    Clock::time_point m_now = m_start;
    std::deque<Step> m_moves;
    std::deque<Step> m_polls;
    std::vector<std::size_t> m_offsets;
    std::vector<int> m_pollTimeouts;
};

// Serves for transfers that ask for POLLIN too; it stands for any result without a hang-up or
// error bit.
const Step Ready{POLLOUT};
const Step TimesOut{0};
const Step Nothing{0};
const Step Again{-1, EAGAIN};
const Step Interrupted{-1, EINTR};

TEST(TimedTransfer, EndsAtTheDeadlineWhateverThePortReports) {
    struct Row {
        const char* what;
        std::vector<Step> moves;
        std::vector<Step> polls;
        std::size_t moved;
    };
    // In the last row 3 and 2 bytes move and the third try gets EAGAIN, at 3 ms. The poll then
    // uses up the remaining 47 ms, and the count stays at 5.
    const Row rows[] = {
        {"ready but moves nothing", {Nothing}, {Ready}, 0},
        {"ready but EAGAIN", {Again}, {Ready}, 0},
        {"interrupted for ever", {Interrupted}, {Ready}, 0},
        {"poll interrupted for ever", {Again}, {{-1, EINTR}}, 0},
        {"some bytes, then ready but nothing", {{4}, Nothing}, {Ready}, 4},
        {"some bytes, then nobody takes more", {{3}, {2}, Again}, {TimesOut}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakePort fake(row.moves, row.polls);
        const auto deadline = fake.Start() + 50ms;
        const TransferResult result = TimedTransfer(10, POLLOUT, deadline, fake.Port());
        EXPECT_EQ(result.End, TransferEnd::DeadlinePassed);
        EXPECT_EQ(result.Moved, row.moved);
        EXPECT_GE(fake.Now(), deadline);
        // Moves cost 1 ms each, so this leaves room for a last try around the deadline but not for
        // a loop that carries on.
        EXPECT_LT(fake.Now(), deadline + 3ms) << "it went on past the deadline";
    }
}

TEST(TimedTransfer, CountsPartialProgressAndMovesFromWhereItStopped) {
    // Traced: 3 bytes from offset 0, EAGAIN at 3 and a poll, 4 bytes from 3, EINTR at 7, then the
    // last 3 from 7.
    FakePort fake({{3}, Again, {4}, Interrupted, {3}}, {Ready});
    const TransferResult result = TimedTransfer(10, POLLOUT, fake.Start() + 50ms, fake.Port());
    EXPECT_EQ(result.End, TransferEnd::Complete);
    EXPECT_EQ(result.Moved, 10u);
    EXPECT_EQ(fake.Offsets(), (std::vector<std::size_t>{0, 3, 3, 7, 7}));
    EXPECT_EQ(fake.PollTimeouts().size(), 1u) << "only EAGAIN waits; EINTR retries at once";
}

TEST(TimedTransfer, WaitsForThePortNoLongerThanTheTimeLeft) {
    FakePort fake({Again, Again, {10}}, {Ready});
    // After the first move 39.3 ms are left, rounded up to a wait of 40; the poll is ready at
    // once, and after the second move 38.3 ms become 39.
    const auto deadline = fake.Start() + 40ms + 300us;
    const TransferResult result = TimedTransfer(10, POLLIN, deadline, fake.Port());
    EXPECT_EQ(result.End, TransferEnd::Complete);
    EXPECT_EQ(result.Moved, 10u);
    // Each move costs 1 ms; what is left is rounded up, never down to a zero
    // wait that would spin through the last fraction of a millisecond.
    EXPECT_EQ(fake.PollTimeouts(), (std::vector<int>{40, 39}));
}

TEST(TimedTransfer, AZeroTimeoutMovesWhatThePortTakesAtOnceAndNeverWaits) {
    // The deadline is the start itself, yet 6 and then 2 bytes move: while bytes go through, the
    // passed deadline does not stop the loop. The first move that would have to wait does.
    FakePort fake({{6}, {2}, Again}, {Ready});
    const TransferResult result = TimedTransfer(10, POLLOUT, fake.Start(), fake.Port());
    EXPECT_EQ(result.End, TransferEnd::DeadlinePassed);
    EXPECT_EQ(result.Moved, 8u);
    EXPECT_TRUE(fake.PollTimeouts().empty());
}

TEST(TimedTransfer, AHangUpOrAFailureEndsAtOnceAndKeepsTheCount) {
    struct Row {
        const char* what;
        std::vector<Step> moves;
        std::vector<Step> polls;
        TransferEnd end;
        int error;
    };
    // A hang-up bit counts even when POLLIN is set beside it. Error carries an errno only when a
    // call itself failed and is 0 for a hang-up.
    const Row rows[] = {
        {"hang-up", {{2}, Again}, {{POLLHUP}}, TransferEnd::HungUp, 0},
        {"hang-up with data", {{2}, Again}, {{POLLIN | POLLHUP}}, TransferEnd::HungUp, 0},
        {"error", {{2}, Again}, {{POLLERR}}, TransferEnd::HungUp, 0},
        {"closed descriptor", {{2}, Again}, {{POLLNVAL}}, TransferEnd::HungUp, 0},
        {"move fails", {{2}, {-1, EIO}}, {Ready}, TransferEnd::Failed, EIO},
        {"poll fails", {{2}, Again}, {{-1, ENOMEM}}, TransferEnd::Failed, ENOMEM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakePort fake(row.moves, row.polls);
        const TransferResult result = TimedTransfer(10, POLLIN, fake.Start() + 500ms, fake.Port());
        EXPECT_EQ(result.End, row.end);
        EXPECT_EQ(result.Error, row.error);
        EXPECT_EQ(result.Moved, 2u);
        // One move that took 2 bytes and one that got nothing or failed.
        EXPECT_EQ(fake.Offsets().size(), 2u) << "nothing tried after the end";
        EXPECT_LT(fake.Now(), fake.Start() + 10ms);
    }
}

TEST(TimedTransfer, NothingToMoveIsCompleteWithoutTouchingThePort) {
    // Both scripts would spoil the result if used: a move would end in Failed, a poll in HungUp.
    FakePort fake({{-1, EIO}}, {{POLLHUP}});
    const TransferResult result = TimedTransfer(0, POLLIN, fake.Start() + 50ms, fake.Port());
    EXPECT_EQ(result.End, TransferEnd::Complete);
    EXPECT_EQ(result.Moved, 0u);
    EXPECT_TRUE(fake.Offsets().empty());
}

} // namespace
} // namespace kelvora
