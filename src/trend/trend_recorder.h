#pragma once

#include "clock/elapsed_ticks.h"
#include "log_format/run_time_line.h"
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
// moment the run sees it until the module is back. Times are on the run's
// time line (RunTimeLine, on the run's ticks): a wall clock set back is a
// mark, and the history goes on from where it was. Events are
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
    // Where the wall-clock time `utcMs`, read now, goes on the history's time
    // line; a wall clock set back since the last is marked first.
    std::int64_t Place(std::int64_t utcMs);
    std::int64_t Now();
    // A step when the run's last set point differs from the one shown.
    void NoteSetPoint(std::int64_t now);

    ModuleRun& m_run;
    TrendHistory& m_history;
    ElapsedTicks m_elapsed;
    RunTimeLine m_timeLine;
};

} // namespace kelvora
