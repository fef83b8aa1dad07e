#pragma once

#include "clock/tick_source.h"
#include "clock/wall_clock.h"

#include <cstdint>

namespace kelvora {

// A clock that moves only when told to, so a test can run minutes of
// protocol in microseconds. The 32-bit tick count wraps like the real one;
// the time of day moves with it from `utcStartMs`.
class VirtualClock final : public TickSource, public WallClock {
public:
    // 2026-01-01T00:00:00Z: an arbitrary but fixed day, so logs compare.
    static constexpr std::int64_t DefaultUtcStartMs = 1'767'225'600'000;

    explicit VirtualClock(std::uint32_t start = 0, std::int64_t utcStartMs = DefaultUtcStartMs)
        : m_ticks(start), m_utcMs(utcStartMs) {}

    std::uint32_t GetTickCount() override { return m_ticks; }
    std::int64_t UtcMs() override { return m_utcMs; }
    void Advance(std::uint32_t ms) {
        m_ticks += ms;
        m_utcMs += ms;
    }
    // The time of day jumps (a clock set by hand, a time zone's change is
    // not one: the clock is UTC), the ticks do not.
    void SetUtcMs(std::int64_t utcMs) { m_utcMs = utcMs; }

private:
    std::uint32_t m_ticks;
    std::int64_t m_utcMs;
};

} // namespace kelvora
