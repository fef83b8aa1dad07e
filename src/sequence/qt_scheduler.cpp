/*
 * Each wait is a Qt timer on the context object, with its action filed under the timer's id; when
 * the timer fires, the action is taken out of the map and run once.
 */
#include "sequence/qt_scheduler.h"

#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace kelvora {

QtScheduler::QtScheduler() : m_context(*this) {}

// The context's timers end with it.
QtScheduler::~QtScheduler() = default;

Scheduler::Token QtScheduler::After(std::uint32_t ms, std::function<void()> action) {
    // Tokens start at 1, leaving 0 free for Pause to mean that no wake-up is pending.
    const Token token = ++m_last;
    const int timerId = m_context.startTimer(static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX)),
                                             Qt::PreciseTimer);
    m_scheduled.emplace(timerId, Scheduled{token, std::move(action)});
    return token;
}

void QtScheduler::Cancel(Token token) {
    // The map is keyed by timer id, so a token takes a linear search; one already fired or
    // cancelled is not found.
    const auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(),
                                 [token](const auto& entry) { return entry.second.Id == token; });
    if (it == m_scheduled.end())
        return;
    m_context.killTimer(it->first);
    m_scheduled.erase(it);
}

void QtScheduler::Context::timerEvent(QTimerEvent* event) {
    m_scheduler.Fire(event->timerId());
}

void QtScheduler::Fire(int timerId) {
    // Single-shot: the timer goes before the action runs, which may schedule
    // or cancel others.
    m_context.killTimer(timerId);
    const auto it = m_scheduled.find(timerId);
    if (it == m_scheduled.end())
        return;
    // Moved out before the erase, so the callable outlives its entry while it runs.
    const std::function<void()> action = std::move(it->second.Action);
    m_scheduled.erase(it);
    action();
}

} // namespace kelvora
