#pragma once

#include <cstdint>

namespace kelvora {

// The time of day, as milliseconds since 1970-01-01T00:00:00Z: what the log,
// the trend and the remote clients put next to a reading. The program reads
// the system clock; tests read the virtual clock, which moves with the ticks.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::int64_t UtcMs() = 0;
};

} // namespace kelvora
