#pragma once

#include "run/module_run.h"

namespace kelvora {

// An observer subscribed to a run for as long as this lives.
class Subscription {
public:
    Subscription(ModuleRun& run, RunObserver& observer) : m_run(run), m_observer(observer) {
        m_run.Subscribe(m_observer);
    }
    ~Subscription() { m_run.Unsubscribe(m_observer); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    ModuleRun& m_run;
    RunObserver& m_observer;
};

} // namespace kelvora
