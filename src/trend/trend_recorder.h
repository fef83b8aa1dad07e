#pragma once

#include "run/run_observer.h"

#include <cstdint>
#include <functional>

namespace kelvora {

class ModuleRun;
class TrendHistory;

// Follows a run into a trend history: each reading exchange as a row at the
// wall-clock time it ended, the set point last sent as steps, the times the
// link was lost, and a mark for each alarm raised or cleared and each step
// of a set-point program. A channel without a fresh value (an open sensor, no
// reply, nothing read) is a gap in its line; so is the link lost, from the
// moment the run sees it until the module is back. Events are
// put on the history as the run's log reads back (see ApplyLogEvent), so a
// log loaded later shows the same.
class TrendRecorder final : public RunObserver {
public:
    // Subscribe it to `run` to start; both must outlive it. Times are the
    // run's wall clock.
    TrendRecorder(ModuleRun& run, TrendHistory& history);

    void OnLinkLost(std::int64_t utcMs) override;
    void OnLinkBack(std::int64_t utcMs) override;
    void OnChannels(int count) override;
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override;
    void OnSetPointSent(const SetPoint& point) override;
    // An alarm raised or cleared, a program's step: a mark on the time axis.
    void OnRunEvent(const RunEvent& event) override;

private:
    // A step when the run's last set point differs from the one shown.
    void NoteSetPoint(std::int64_t now);

    ModuleRun& m_run;
    TrendHistory& m_history;
};

} // namespace kelvora
