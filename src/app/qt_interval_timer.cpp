#include "app/qt_interval_timer.h"

namespace kelvora {

QtIntervalTimer::QtIntervalTimer(int intervalMs) {
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (OnTimer)
            OnTimer();
    });
}

void QtIntervalTimer::SetEnabled(bool enabled) {
    if (enabled)
        m_timer.start(); // restarts the interval, like re-enabling a window timer
    else
        m_timer.stop();
}

} // namespace kelvora
