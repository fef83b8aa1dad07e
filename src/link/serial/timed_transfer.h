#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace kelvora {

// How a transfer ended.
enum class TransferEnd {
    Complete,       // every byte moved
    DeadlinePassed, // the port did not move the rest in time
    HungUp,         // the port reported a hang-up: the device has gone
    Failed,         // a move or a wait failed; the error is in TransferResult::Error
};

struct TransferResult {
    std::size_t Moved = 0;
    TransferEnd End = TransferEnd::Complete;
    int Error = 0;
};

// What a transfer does to a non-blocking descriptor, and the clock it runs
// on. Both operations return as the system calls do: -1 with errno set.
struct TransferPort {
    // One read() or write() of at most `count` bytes, `offset` bytes into the
    // transfer.
    std::function<ssize_t(std::size_t offset, std::size_t count)> Move;
    // One poll() for `events`, waiting at most `timeoutMs`: the events
    // reported (revents), 0 when the time passed.
    std::function<int(short events, int timeoutMs)> Poll;
    std::function<std::chrono::steady_clock::time_point()> Now;
};

// Moves `total` bytes, waiting for the port (`events`: POLLIN or POLLOUT)
// whenever it takes or gives nothing. Ends when all have moved, at the
// deadline whatever the port reports (a port that polls ready but moves
// nothing, signals without end), and at once on a hang-up or a failure.
// The first move is tried even when the deadline has already passed, so a
// zero timeout still moves what the port can take at once.
TransferResult TimedTransfer(std::size_t total, short events,
                             std::chrono::steady_clock::time_point deadline,
                             const TransferPort& port);

} // namespace kelvora
