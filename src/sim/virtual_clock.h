#pragma once

#include "link/tick_source.h"

#include <cstdint>

namespace kelvora {

// A tick count that moves only when told to, so a test can run minutes of
// protocol in microseconds. The 32-bit count wraps like the real one.
class VirtualClock final : public TickSource {
public:
    explicit VirtualClock(std::uint32_t start = 0) : m_ticks(start) {}

    std::uint32_t GetTickCount() override { return m_ticks; }
    void Advance(std::uint32_t ms) { m_ticks += ms; }

private:
    std::uint32_t m_ticks;
};

} // namespace kelvora
