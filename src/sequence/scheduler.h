#pragma once

#include <cstdint>
#include <functional>

namespace kelvora {

// Runs an action on the event loop after a delay: how every wait of a
// sequence ends. The program uses Qt timers (QtScheduler); tests move a
// virtual clock, so a day of the protocol runs in a second.
class Scheduler {
public:
    using Token = std::uint64_t;

    virtual ~Scheduler() = default;
    // Calls `action` once, from the event loop, when at least `ms`
    // milliseconds have passed (0: as soon as the loop comes round). Never
    // calls it from inside this call.
    virtual Token After(std::uint32_t ms, std::function<void()> action) = 0;
    // The action will not be called; nothing when it already was.
    virtual void Cancel(Token token) = 0;
};

} // namespace kelvora
