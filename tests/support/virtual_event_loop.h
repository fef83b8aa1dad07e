#pragma once

#include "run/interval_timer.h"
#include "sequence/scheduler.h"
#include "sim/virtual_clock.h"

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvora::test {

class VirtualEventLoop;

// The polling timer on virtual time. Like a Qt timer it does not fire again
// while its own handler runs, and it keeps its period when a handler is slow.
class VirtualTimer final : public IntervalTimer {
public:
    VirtualTimer(VirtualEventLoop& loop, std::uint32_t intervalMs);
    ~VirtualTimer() override;
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return m_enabled; }

    std::uint64_t Due = 0;
    bool Firing = false;
    std::uint32_t IntervalMs;

private:
    VirtualEventLoop& m_loop;
    bool m_enabled = false;
};

// An event loop on a virtual clock: posted Qt events are dispatched, timers
// fire and scheduled actions (the run's waits, a user's clicks) run at their
// virtual times, so minutes of the program take milliseconds.
class VirtualEventLoop final : public Scheduler {
public:
    explicit VirtualEventLoop(VirtualClock& clock) : m_clock(clock) {}

    Token After(std::uint32_t ms, std::function<void()> action) override {
        if (ms > 0) {
            Waits.push_back(ms);
            if (OnWait)
                OnWait(ms);
        }
        const Token token = ++m_lastToken;
        m_actions.emplace(m_now + ms, Scheduled{token, std::move(action)});
        return token;
    }
    void Cancel(Token token) override {
        std::erase_if(m_actions, [token](const auto& entry) { return entry.second.Id == token; });
    }

    // Runs the loop until `done` holds (checked after each event), at most
    // for `limitMs` of virtual time; true when it held.
    bool RunUntil(const std::function<bool()>& done, std::uint64_t limitMs = 600'000) {
        const std::uint64_t end = m_now + limitMs;
        while (!done()) {
            if (!Step(end))
                return done();
        }
        return true;
    }

    // Runs the loop for `ms` of virtual time.
    void RunFor(std::uint64_t ms) {
        const std::uint64_t end = m_now + ms;
        while (Step(end)) {
        }
    }

    // Runs the next event due by `end`; false (at `end`) when there is none.
    bool Step(std::uint64_t end) {
        QCoreApplication::processEvents();
        std::uint64_t next = end;
        VirtualTimer* timer = nullptr;
        for (VirtualTimer* candidate : m_timers)
            if (candidate->Enabled() && !candidate->Firing && candidate->Due <= next) {
                next = candidate->Due;
                timer = candidate;
            }
        const bool action = !m_actions.empty() && m_actions.begin()->first <= next;
        if (action)
            next = m_actions.begin()->first;
        AdvanceTo(next);
        if (action) {
            auto run = std::move(m_actions.begin()->second.Action);
            m_actions.erase(m_actions.begin());
            run();
        } else if (timer != nullptr) {
            Fire(*timer);
        } else {
            QCoreApplication::processEvents();
            return false;
        }
        return true;
    }

    // Runs `action` at `ms` from now, as a user or the system would.
    void At(std::uint64_t ms, std::function<void()> action) {
        m_actions.emplace(m_now + ms, Scheduled{++m_lastToken, std::move(action)});
    }

    std::uint64_t Now() const { return m_now; }
    // Every wait asked for, in milliseconds (not the zero ones).
    std::vector<std::uint32_t> Waits;
    // Told of each wait as it is asked for.
    std::function<void(std::uint32_t ms)> OnWait;

private:
    friend class VirtualTimer;

    void AdvanceTo(std::uint64_t time) {
        if (time > m_now) {
            m_clock.Advance(static_cast<std::uint32_t>(time - m_now));
            m_now = time;
        }
    }

    void Fire(VirtualTimer& timer) {
        timer.Due += timer.IntervalMs;
        timer.Firing = true;
        if (timer.OnTimer)
            timer.OnTimer();
        timer.Firing = false;
        if (timer.Due <= m_now)
            timer.Due = m_now + timer.IntervalMs;
    }

    VirtualClock& m_clock;
    std::uint64_t m_now = 0;
    std::vector<VirtualTimer*> m_timers;
    struct Scheduled {
        Token Id;
        std::function<void()> Action;
    };
    std::multimap<std::uint64_t, Scheduled> m_actions;
    Token m_lastToken = 0;
};

inline VirtualTimer::VirtualTimer(VirtualEventLoop& loop, std::uint32_t intervalMs)
    : IntervalMs(intervalMs), m_loop(loop) {
    m_loop.m_timers.push_back(this);
}

inline VirtualTimer::~VirtualTimer() {
    std::erase(m_loop.m_timers, this);
}

inline void VirtualTimer::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (enabled)
        Due = m_loop.Now() + IntervalMs;
}

} // namespace kelvora::test
