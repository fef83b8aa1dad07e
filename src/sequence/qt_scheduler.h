#pragma once

#include "sequence/scheduler.h"

#include <QObject>

#include <map>

namespace kelvora {

// The scheduler on the Qt event loop: one precise single-shot timer per
// action, so a wait of 200 ms between a frame and its reply is not stretched
// by a coarse timer's slack. The timers are the event loop's own, started on
// one object of the scheduler's: a wait makes no timer object, and its end
// leaves none to delete later.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    Token After(std::uint32_t ms, std::function<void()> action) override;
    void Cancel(Token token) override;

private:
    class Context final : public QObject {
    public:
        explicit Context(QtScheduler& scheduler) : m_scheduler(scheduler) {}

    protected:
        void timerEvent(QTimerEvent* event) override;

    private:
        QtScheduler& m_scheduler;
    };
    struct Scheduled {
        Token Id;
        std::function<void()> Action;
    };

    void Fire(int timerId);

    Context m_context;
    // By the event loop's timer id.
    std::map<int, Scheduled> m_scheduled;
    Token m_last = 0;
};

} // namespace kelvora
