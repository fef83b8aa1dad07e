#pragma once

#include "clock/elapsed_ticks.h"
#include "log_format/log_record.h"
#include "log_format/run_time_line.h"
#include "record/append_only_file.h"
#include "run/interval_timer.h"
#include "run/module_run.h"
#include "run/subscription.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvora {

// Records a run to a CSV file: a line per reading exchange and a line per
// event, each written through at once (see AppendOnlyFile) and synced to
// the disk within a minute; a wall clock set back is an event of its own
// (see RunTimeLine). A failed write or sync ends the recording and
// says so once; the run goes on regardless. A file deleted meanwhile (or its
// folder) is noticed at the sync, said once the same way, and a new file is
// started at its path.
//
// The run, the sync timer and the tick source must outlive it.
class RunRecorder final : private RunObserver {
public:
    // The period the sync timer should have.
    static constexpr int SyncIntervalMs = 60'000;

    // `syncTimer` (SyncIntervalMs) is the recorder's own; the run's tick
    // count gives the elapsed column, its wall clock the time.
    RunRecorder(ModuleRun& run, IntervalTimer& syncTimer);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Appends to `path` (created with its folders when missing; a header
    // when empty) from now on, after ending a recording in progress. False,
    // with the system's reason in `error`, when the file cannot be opened. A
    // write that fails later, even the first, goes to OnFailed instead.
    bool Start(const QString& path, QString* error = nullptr);
    // Writes "recording stopped", syncs and closes. Nothing when not recording.
    void Stop();

    bool Recording() const { return m_file.IsOpen(); }
    // The file being written, or the last one.
    QString Path() const { return m_path; }
    // Syncs of the current or last file.
    int Syncs() const { return m_file.Syncs(); }

    // The recording stopped because the file refused a write or a sync, or
    // was deleted (the reason then says whether a new file took its place):
    // called once, with the path and the reason, after the file is closed. It may come from inside
    // a run event (a Set, a poll): show it without waiting, as the window shows a notice that does
    // not hold.
    std::function<void(const QString& path, const QString& reason)> OnFailed;
    // Who process `pid` is, when it holds the file a recording is to start
    // in (another run records to it): "Kelvora "oven-a" (process 4321)".
    // Empty, or unset, for its number and program's name alone.
    std::function<QString(std::int64_t pid)> NameWriter;

private:
    void OnLinkState(LinkState state) override;
    void OnLinkLost(std::int64_t utcMs) override;
    void OnLinkBack(std::int64_t utcMs) override;
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override;
    void OnSetPointSent(const SetPoint& point) override;
    void OnSetPointUndelivered(const SetPoint& point) override;
    void OnNotice(const Notice& notice) override;
    void OnCloseDownSent() override;
    void OnRunEvent(const RunEvent& event) override;

    // A line for where the run stands when a recording starts.
    void DescribeLink();
    void SensorEvents(const std::optional<Reading>& reading);
    // The next line's record, at `utcMs` or now.
    LogRecord NextRecord(std::optional<std::int64_t> utcMs = std::nullopt);
    void WriteEvent(const std::string& event, std::optional<std::int64_t> utcMs = std::nullopt);
    void Write(const std::string& line);
    void SyncNow();
    // The file was deleted (or its folder): a new one at the same path, and
    // OnFailed says so once.
    void StartAgain(const QString& why);
    void Fail(const QString& reason);
    void Finish();

    ModuleRun& m_run;
    IntervalTimer& m_syncTimer;
    ElapsedTicks m_elapsed;
    RunTimeLine m_timeLine;
    std::optional<Subscription> m_following;
    AppendOnlyFile m_file;
    QString m_path;
    // Writing where the run stands as a recording starts.
    bool m_describing = false;
    std::array<bool, 2> m_sensorOpen{};
};

} // namespace kelvora
