/*
 * Runs delayed actions on the Qt event loop, one single-shot timer each. m_timers maps tokens to
 * pending timers; firing or cancelling removes the entry.
 */
#include "sequence/qt_scheduler.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace kelvora {

QtScheduler::~QtScheduler() {
    for (auto& [token, timer] : m_timers)
        delete timer;
}

Scheduler::Token QtScheduler::After(std::uint32_t ms, std::function<void()> action) {
    const Token token = ++m_last;
    auto* timer = new QTimer(&m_context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, token, action = std::move(action)] {
        const auto it = m_timers.find(token);
        if (it == m_timers.end())
            return;
        // Deleted later because this timer is still emitting and its connection holds the running
        // action. The entry goes first, so cancelling this token inside the action does nothing.
        it->second->deleteLater();
        m_timers.erase(it);
        action();
    });
    m_timers.emplace(token, timer);
    // QTimer takes an int, so longer delays are capped at INT_MAX.
    timer->start(static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX)));
    return token;
}

void QtScheduler::Cancel(Token token) {
    const auto it = m_timers.find(token);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
}

} // namespace kelvora
