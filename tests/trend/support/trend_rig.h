#pragma once

#include "run/support/run_rig.h"
#include "trend/log_time.h"
#include "trend/support/csv_log_lines.h"
#include "trend/support/series_match.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"

#include <cstdint>

namespace kelvora::test {

// 2026-12-14T09:30:00.000Z, when the rigs' runs begin.
inline std::int64_t TrendBaseMs() {
    return *ParseLogTime("2026-12-14T09:30:00.000Z");
}

// A run on the virtual module and clock with a trend recorder and a CSV
// log written beside it, both on a wall clock that moves with the virtual one.
struct TrendRig {
    explicit TrendRig(ModuleModel::Settings settings = TwoChannelHeatCool()) : Rig(settings) {
        Rig.Run.Subscribe(Recorder);
        Rig.Run.Subscribe(Log);
    }
    std::int64_t Now() const { return TrendBaseMs() + static_cast<std::int64_t>(Rig.Loop.Now()); }

    RunRig Rig;
    bool ClockSet = (Rig.Clock.SetUtcMs(TrendBaseMs()), true);
    TrendHistory History;
    TrendRecorder Recorder{Rig.Run, History};
    CsvLogLines Log{Rig.Run};
};

} // namespace kelvora::test
