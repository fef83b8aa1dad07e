/*
 * Drives the interval timer's OnTimer callback from a repeating, precise QTimer, which also holds
 * the enabled state.
 */
#pragma once

#include "run/interval_timer.h"

#include <QTimer>

namespace kelvora {

class QtIntervalTimer final : public IntervalTimer {
public:
    explicit QtIntervalTimer(int intervalMs);
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace kelvora
