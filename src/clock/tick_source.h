#pragma once

#include <cstdint>

namespace kelvora {

// Milliseconds since some start, as an unsigned 32-bit count that wraps.
// The program reads a monotonic clock; tests and the virtual module can share
// a virtual one that they move by hand.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

} // namespace kelvora
