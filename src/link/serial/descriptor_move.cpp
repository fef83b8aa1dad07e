/*
 * Carries a transfer as far as the descriptor allows now, and reports the running total so that
 * the caller can resume from it: 3 of 10 moved, then 4, then EAGAIN gives 7 and WouldWait.
 */
#include "link/serial/descriptor_move.h"

#include <cerrno>

namespace kelvora {

MoveResult MoveWithoutWaiting(std::size_t moved, std::size_t total, const DescriptorMove& move) {
    MoveResult result{moved, MoveEnd::Complete, 0};
    while (result.Moved < total) {
        const ssize_t n = move(result.Moved, total - result.Moved);
        if (n > 0) {
            result.Moved += static_cast<std::size_t>(n);
            continue;
        }
        // errno means something only after a negative result; a zero count is treated as having to
        // wait.
        const int error = n < 0 ? errno : 0;
        if (n == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            result.End = MoveEnd::WouldWait;
            return result;
        }
        result.End = MoveEnd::Failed;
        result.Error = error;
        return result;
    }
    return result;
}

} // namespace kelvora
