#pragma once

#include <cstdint>

namespace kelvora {

// The one way the protocol waits: at least `ms` milliseconds, with window
// messages dispatched meanwhile. The program waits on its event loop; tests
// move a virtual clock.
class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void WaitWithMessages(std::uint32_t ms) = 0;
};

} // namespace kelvora
