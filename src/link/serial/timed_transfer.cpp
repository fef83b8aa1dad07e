#include "link/serial/timed_transfer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kelvora {

namespace {

// A hung-up tty (unplugged USB, closed pty master) reports these for good.
constexpr int GoneEvents = POLLHUP | POLLERR | POLLNVAL;

// Rounded up, so a poll never wakes just before the deadline and spins.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline,
                     std::chrono::steady_clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

} // namespace

TransferResult TimedTransfer(std::size_t total, short events,
                             std::chrono::steady_clock::time_point deadline,
                             const TransferPort& port) {
    TransferResult result;
    auto end = [&](TransferEnd how, int error = 0) {
        result.End = how;
        result.Error = error;
        return result;
    };
    while (result.Moved < total) {
        const ssize_t moved = port.Move(result.Moved, total - result.Moved);
        const int moveError = moved < 0 ? errno : 0;
        if (moved > 0) {
            result.Moved += static_cast<std::size_t>(moved);
            continue;
        }
        if (moved < 0 && moveError != EINTR && moveError != EAGAIN)
            return end(TransferEnd::Failed, moveError);

        // Nothing moved. Every way round the loop passes this check, so it
        // ends at the deadline however the port behaves.
        const auto now = port.Now();
        if (now >= deadline)
            return end(TransferEnd::DeadlinePassed);
        if (moveError == EINTR)
            continue;
        const int ready = port.Poll(events, MillisecondsLeft(deadline, now));
        if (ready < 0) {
            const int pollError = errno;
            if (pollError == EINTR)
                continue;
            return end(TransferEnd::Failed, pollError);
        }
        if ((ready & GoneEvents) != 0)
            return end(TransferEnd::HungUp);
        // Ready, or the wait ran out: try again; the check above decides.
    }
    return end(TransferEnd::Complete);
}

} // namespace kelvora
