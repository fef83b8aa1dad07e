#pragma once

#include "controller/waiter.h"
#include "clock/tick_source.h"

namespace kelvora {

// Waits on the Qt event loop: window messages are dispatched while it waits,
// it sleeps in the loop until the next event or the deadline (no spinning),
// and it ends only when the tick count has moved on by at least `ms`, even
// after the application was asked to quit.
class EventLoopWaiter final : public Waiter {
public:
    explicit EventLoopWaiter(TickSource& ticks) : m_ticks(ticks) {}
    void WaitWithMessages(std::uint32_t ms) override;

private:
    TickSource& m_ticks;
};

} // namespace kelvora
