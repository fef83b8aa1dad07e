/*
 * Checks the loop that moves bytes through a non-blocking descriptor, with a scripted port in
 * place of a real one. MoveWithoutWaiting calls the move it is given with an offset and the count
 * still left, and ends as complete, would wait or failed. The fake port notes the offset of each
 * call, so the tests can tell where a call started and whether one came after the loop should have
 * stopped.
 */
#include "link/serial/descriptor_move.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <vector>

namespace kelvora {
namespace {

// What the fake port does on one move: a result and, for -1, the errno.
struct Step {
    int Result;
    int Error = 0;
};

// A descriptor played from a script; when the script runs out its last step
// repeats for ever, so a go that does not stop is caught by the move limit
// instead of hanging the test.
class FakePort {
public:
    // Needs at least one step, since Move reads the front of the script without checking for an
    // empty one.
    explicit FakePort(std::vector<Step> moves) : m_moves(moves.begin(), moves.end()) {}

    // The returned function refers to this object, so the port has to outlive it.
    DescriptorMove Move() {
        return [this](std::size_t offset, std::size_t count) -> ssize_t {
            m_offsets.push_back(offset);
            if (m_offsets.size() > 1000) {
                ADD_FAILURE() << "the go does not stop";
                errno = EIO;
                return -1;
            }
            const Step step = m_moves.front();
            if (m_moves.size() > 1)
                m_moves.pop_front();
            errno = step.Error;
            // Never reports more than was asked for, as read and write do: a step of 10 with 1
            // byte left gives 1.
            return step.Result > 0 ? static_cast<ssize_t>(std::min<std::size_t>(
                                         static_cast<std::size_t>(step.Result), count))
                                   : step.Result;
        };
    }
    const std::vector<std::size_t>& Offsets() const { return m_offsets; }

private:
    std::deque<Step> m_moves;
    std::vector<std::size_t> m_offsets;
};

const Step Nothing{0};
const Step Again{-1, EAGAIN};
const Step Interrupted{-1, EINTR};

TEST(MoveWithoutWaiting, MovesFromWhereItStoodUntilAllHaveMoved) {
    FakePort fake({{3}, {4}, {10}});
    const MoveResult result = MoveWithoutWaiting(2, 10, fake.Move());
    EXPECT_EQ(result.End, MoveEnd::Complete);
    // Moved is the position reached, not the bytes of this go: from 2, steps of 3 and 4 lead to 5
    // and 9, and the last is cut to 1 and ends at 10.
    EXPECT_EQ(result.Moved, 10u);
    EXPECT_EQ(fake.Offsets(), (std::vector<std::size_t>{2, 5, 9}));
}

TEST(MoveWithoutWaiting, StopsAtOnceWhereThePortWouldMakeItWait) {
    struct Row {
        const char* what;
        std::vector<Step> moves;
        std::size_t moved;
    };
    const Row rows[] = {
        {"EAGAIN", {{4}, Again}, 4},
        {"a move of nothing", {{4}, Nothing}, 4},
        {"a signal", {{4}, Interrupted}, 4},
        {"nothing at all", {Again}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakePort fake(row.moves);
        const MoveResult result = MoveWithoutWaiting(0, 10, fake.Move());
        EXPECT_EQ(result.End, MoveEnd::WouldWait);
        EXPECT_EQ(result.Moved, row.moved);
        // One call per scripted step: as the last step repeats, a further try would show up here
        // as an extra offset.
        EXPECT_EQ(fake.Offsets().size(), row.moves.size()) << "it went on after the port stopped";
    }
}

TEST(MoveWithoutWaiting, AFailureEndsTheGoWithItsErrorAndKeepsTheCount) {
    FakePort fake({{2}, {-1, EIO}});
    const MoveResult result = MoveWithoutWaiting(0, 10, fake.Move());
    EXPECT_EQ(result.End, MoveEnd::Failed);
    EXPECT_EQ(result.Error, EIO);
    EXPECT_EQ(result.Moved, 2u);
    EXPECT_EQ(fake.Offsets().size(), 2u);
}

TEST(MoveWithoutWaiting, NothingToMoveIsCompleteWithoutTouchingThePort) {
    FakePort fake({{-1, EIO}});
    const MoveResult result = MoveWithoutWaiting(5, 5, fake.Move());
    // The start equals the total, so the failing step in the script is never played.
    EXPECT_EQ(result.End, MoveEnd::Complete);
    EXPECT_EQ(result.Moved, 5u);
    EXPECT_TRUE(fake.Offsets().empty());
}

} // namespace
} // namespace kelvora
