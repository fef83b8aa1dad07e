#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace kelvora {

// How far one go at a non-blocking descriptor got.
enum class MoveEnd {
    Complete,  // every byte has moved
    WouldWait, // the port takes or gives nothing more just now
    Failed,    // a move failed; the error is in MoveResult::Error
};

struct MoveResult {
    // Bytes moved in all, those before this go included.
    std::size_t Moved = 0;
    MoveEnd End = MoveEnd::Complete;
    int Error = 0;
};

// One read() or write() of at most `count` bytes, `offset` bytes into the
// transfer, returning as the system call does: -1 with errno set.
using DescriptorMove = std::function<ssize_t(std::size_t offset, std::size_t count)>;

// Moves bytes from `moved` up to `total` for as long as the port takes or
// gives them without waiting, and never waits itself: EAGAIN, a move of
// nothing and a signal (EINTR) end the go as WouldWait, so the caller waits
// for the port on the event loop and a port that polls ready but moves
// nothing cannot keep it spinning here.
MoveResult MoveWithoutWaiting(std::size_t moved, std::size_t total, const DescriptorMove& move);

} // namespace kelvora
