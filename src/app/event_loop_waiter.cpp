#include "app/event_loop_waiter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace kelvora {

void EventLoopWaiter::WaitWithMessages(std::uint32_t ms) {
    if (ms == 0)
        return;
    const std::uint32_t start = m_ticks.GetTickCount();
    // Wakes the blocked event loop at the deadline when nothing else does.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    for (;;) {
        // Unsigned difference: the tick count's wrap does no harm.
        const std::uint32_t elapsed = m_ticks.GetTickCount() - start;
        if (elapsed >= ms)
            return;
        deadline.start(static_cast<int>(std::min<std::uint32_t>(ms - elapsed, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace kelvora
