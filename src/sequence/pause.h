#pragma once

#include "sequence/scheduler.h"

#include <coroutine>
#include <cstdint>

namespace kelvora {

// `co_await Pause(scheduler, ms)`: the sequence goes on after `ms`
// milliseconds, resumed by the scheduler; the event loop runs meanwhile.
// Destroying the waiting sequence cancels the wake-up.
class [[nodiscard]] Pause {
public:
    Pause(Scheduler& scheduler, std::uint32_t ms) : m_scheduler(scheduler), m_ms(ms) {}
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
    ~Pause() {
        if (m_token != 0)
            m_scheduler.Cancel(m_token);
    }

    bool await_ready() const noexcept { return m_ms == 0; }
    void await_suspend(std::coroutine_handle<> sequence) {
        m_token = m_scheduler.After(m_ms, [this, sequence] {
            m_token = 0;
            sequence.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    Scheduler& m_scheduler;
    std::uint32_t m_ms;
    Scheduler::Token m_token = 0;
};

} // namespace kelvora
