#pragma once

#include "sequence/scheduler.h"
#include "sequence/task.h"
#include "sim/virtual_clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvora::test {

// The waits of an exchange on a virtual clock, with nothing else of an event
// loop: each scheduled action runs at its virtual time, so an exchange's
// seconds take microseconds. Plain C++, for the controller's tests and the
// fuzz targets.
class VirtualScheduler final : public Scheduler {
public:
    explicit VirtualScheduler(VirtualClock& clock) : m_clock(clock) {}

    Token After(std::uint32_t ms, std::function<void()> action) override {
        if (ms > 0 && OnWait)
            OnWait(ms);
        const Token token = ++m_lastToken;
        m_actions.emplace(m_now + ms, Scheduled{token, std::move(action)});
        return token;
    }
    void Cancel(Token token) override {
        std::erase_if(m_actions, [token](const auto& entry) { return entry.second.Id == token; });
    }

    // Runs the actions in time order until `done` holds or none is left.
    bool RunUntil(const std::function<bool()>& done) {
        while (!done() && !m_actions.empty()) {
            const auto next = m_actions.begin();
            if (next->first > m_now) {
                m_clock.Advance(static_cast<std::uint32_t>(next->first - m_now));
                m_now = next->first;
            }
            auto action = std::move(next->second.Action);
            m_actions.erase(next);
            action();
        }
        return done();
    }

    // Told of each wait as it is asked for.
    std::function<void(std::uint32_t ms)> OnWait;

private:
    struct Scheduled {
        Token Id;
        std::function<void()> Action;
    };
    VirtualClock& m_clock;
    std::uint64_t m_now = 0;
    std::multimap<std::uint64_t, Scheduled> m_actions;
    Token m_lastToken = 0;
};

// Runs an exchange to its end on a virtual scheduler; false when it never
// ended (it waits for something nothing will bring).
template <typename T> bool RunToEnd(VirtualScheduler& scheduler, Task<T>& exchange) {
    bool ended = false;
    exchange.Start([&ended] { ended = true; });
    return scheduler.RunUntil([&ended] { return ended; });
}

} // namespace kelvora::test
