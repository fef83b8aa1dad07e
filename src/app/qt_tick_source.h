#pragma once

#include "link/tick_source.h"

#include <QElapsedTimer>

namespace kelvora {

// Milliseconds since the program started, from the monotonic clock, wrapping
// at 32 bits like a system tick count.
class QtTickSource final : public TickSource {
public:
    QtTickSource() { m_started.start(); }
    std::uint32_t GetTickCount() override {
        return static_cast<std::uint32_t>(m_started.elapsed());
    }

private:
    QElapsedTimer m_started;
};

} // namespace kelvora
