#pragma once

#include "clock/tick_source.h"

#include <cstdint>

namespace kelvora {

// Milliseconds on a tick source since this was made (or restarted), in 64
// bits: the 32-bit count wraps every 49.7 days, so the differences are added
// up. Read it at least once in each such period.
class ElapsedTicks {
public:
    explicit ElapsedTicks(TickSource& ticks) : m_ticks(ticks), m_last(ticks.GetTickCount()) {}

    void Restart() {
        m_last = m_ticks.GetTickCount();
        m_elapsedMs = 0;
    }
    std::uint64_t Now() {
        const std::uint32_t now = m_ticks.GetTickCount();
        m_elapsedMs += static_cast<std::uint32_t>(now - m_last);
        m_last = now;
        return m_elapsedMs;
    }

private:
    TickSource& m_ticks;
    std::uint32_t m_last;
    std::uint64_t m_elapsedMs = 0;
};

} // namespace kelvora
