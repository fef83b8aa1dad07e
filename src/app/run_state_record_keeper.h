#pragma once

#include "host_runs/run_state_record.h"
#include "run/module_run.h"
#include "run/run_observer.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

namespace kelvora {

// What the run shows, taken from its snapshot (model, link, readings, set
// point), in the state record beside its control socket, for the other runs
// of this host (their pages) and kelvora-cli: written at once, then again
// after the changes of one turn of the event loop when they changed it, and
// removed with the keeper. A record that cannot be written costs a log line
// once.
class RunStateRecordKeeper final : public RunObserver {
public:
    RunStateRecordKeeper(const ModuleRun& run, const QString& socketPath, bool publicView);
    ~RunStateRecordKeeper() override;
    RunStateRecordKeeper(const RunStateRecordKeeper&) = delete;
    RunStateRecordKeeper& operator=(const RunStateRecordKeeper&) = delete;

    void OnSnapshot(const RunSnapshot& now) override;

    // The record as the snapshot makes it.
    static RunStateRecord RecordOf(const RunSnapshot& snapshot, bool publicView);

private:
    void Write();

    const ModuleRun& m_run;
    QString m_path;
    bool m_publicView;
    QTimer m_pending;
    QByteArray m_written;
    bool m_failed = false;
};

} // namespace kelvora
