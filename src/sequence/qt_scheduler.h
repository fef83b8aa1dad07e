#pragma once

#include "sequence/scheduler.h"

#include <QObject>

#include <map>

class QTimer;

namespace kelvora {

// The scheduler on the Qt event loop: one precise single-shot timer per
// action, so a wait of 200 ms between a frame and its reply is not stretched
// by a coarse timer's slack.
class QtScheduler final : public Scheduler {
public:
    QtScheduler() = default;
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    Token After(std::uint32_t ms, std::function<void()> action) override;
    void Cancel(Token token) override;

private:
    QObject m_context;
    std::map<Token, QTimer*> m_timers;
    Token m_last = 0;
};

} // namespace kelvora
