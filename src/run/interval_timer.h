#pragma once

#include <functional>

namespace kelvora {

// The run's polling timer. Enabling it starts a fresh interval; it fires
// OnTimer each time the interval passes. The program uses a Qt timer; tests
// drive one from a virtual clock.
class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    std::function<void()> OnTimer;
};

} // namespace kelvora
