#pragma once

#include <cstdint>
#include <optional>

namespace kelvora {

// The wall clock set back: what it would have read had it run on with the
// monotonic clock, and what it read instead.
struct ClockSetBack {
    std::int64_t ExpectedMs = 0;
    std::int64_t ReadMs = 0;

    std::int64_t ByMs() const { return ExpectedMs - ReadMs; }
    bool operator==(const ClockSetBack&) const = default;
};

// A run's wall-clock times put in the order of its monotonic clock, as a
// log's two time columns hold them (time_utc, elapsed_s). Each time comes
// with the monotonic milliseconds it was read at. A wall clock that goes
// back against them by SetBackMs or more was set back: Read says so, and from
// then on the times it gives are the wall clock's plus all it was set back
// by, so they go on from where they were instead of going over the same
// hour again. A smaller step back (a stamp a moment early, the clocks'
// milliseconds cut apart) is held at the latest time given. A wall clock
// that jumps ahead (set forward, a machine that slept) is taken as it reads.
class RunTimeLine {
public:
    static constexpr std::int64_t SetBackMs = 1000;

    struct Time {
        // Where the reading goes on the run's time line.
        std::int64_t ShownMs = 0;
        // The wall clock was set back since the reading before.
        std::optional<ClockSetBack> SetBack;
    };

    Time Read(std::int64_t utcMs, std::uint64_t elapsedMs);
    // The monotonic count starts again (a new recording in a log): the next
    // reading is taken as it reads, less as much of the time it was set
    // back by as keeps it from going before what came already.
    void Restart() { m_restarted = true; }

    // All the wall clock was set back by, and is added to what it reads.
    std::int64_t SetBackTotalMs() const { return m_offsetMs; }

private:
    std::optional<std::int64_t> m_lastUtcMs;
    std::uint64_t m_lastElapsedMs = 0;
    std::int64_t m_lastShownMs = 0;
    std::int64_t m_offsetMs = 0;
    bool m_restarted = false;
};

} // namespace kelvora
