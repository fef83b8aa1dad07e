#pragma once

#include "clock/tick_source.h"
#include "clock/wall_clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace kelvora {

// The program's clocks: milliseconds since it started, from the monotonic
// clock, wrapping at 32 bits like a system tick count; and the system's time
// of day.
class SystemClock final : public TickSource, public WallClock {
public:
    SystemClock() { m_started.start(); }
    std::uint32_t GetTickCount() override {
        return static_cast<std::uint32_t>(m_started.elapsed());
    }
    std::int64_t UtcMs() override { return QDateTime::currentMSecsSinceEpoch(); }

private:
    QElapsedTimer m_started;
};

} // namespace kelvora
