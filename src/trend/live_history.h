#pragma once

#include "run/subscription.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"

namespace kelvora {

class ModuleRun;

// The run's history from the moment this is made, one for all that show it
// (the trend window, the web page). Make it before the run starts, so that
// it sees the run from its first event; the run must outlive it.
class LiveHistory {
public:
    explicit LiveHistory(ModuleRun& run)
        : m_recorder(run, m_history), m_following(run, m_recorder) {}
    LiveHistory(const LiveHistory&) = delete;
    LiveHistory& operator=(const LiveHistory&) = delete;

    TrendHistory& History() { return m_history; }

private:
    TrendHistory m_history;
    TrendRecorder m_recorder;
    Subscription m_following;
};

} // namespace kelvora
