#pragma once

#include "log_format/log_time.h"
#include "record/run_recorder.h"
#include "run/support/run_rig.h"
#include "trend/support/series_match.h"
#include "trend/trend_history.h"
#include "trend/trend_recorder.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace kelvora::test {

// 2026-12-14T09:30:00.000Z, when the rigs' runs begin.
inline std::int64_t TrendBaseMs() {
    return *ParseLogTime("2026-12-14T09:30:00.000Z");
}

// A run on the virtual module and clock with a trend recorder and the run's
// recorder writing its log beside it, both on a wall clock that moves with
// the virtual one.
struct TrendRig {
    explicit TrendRig(ModuleModel::Settings settings = TwoChannelHeatCool()) : Rig(settings) {
        Rig.Run.Subscribe(Recorder);
        Log.Start(LogPath());
    }
    std::int64_t Now() const { return TrendBaseMs() + static_cast<std::int64_t>(Rig.Loop.Now()); }
    QString LogPath() const { return Dir.filePath(QStringLiteral("run.csv")); }
    // The log as written so far.
    std::string LogText() const {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir Dir;
    RunRig Rig;
    bool ClockSet = (Rig.Clock.SetUtcMs(TrendBaseMs()), true);
    TrendHistory History;
    TrendRecorder Recorder{Rig.Run, History};
    VirtualTimer SyncTimer{Rig.Loop, static_cast<std::uint32_t>(RunRecorder::SyncIntervalMs)};
    RunRecorder Log{Rig.Run, SyncTimer};
};

} // namespace kelvora::test
