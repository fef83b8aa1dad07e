/*
 * Keeps a file on disk in step with a run. A change event only arms a zero-interval timer; its
 * timeout takes a fresh snapshot from the run, turns it into text and replaces the file if that
 * text differs from the last one written. The run is held by reference, so it must outlive the
 * keeper.
 */
#include "app/run_state_record_keeper.h"

#include "host_runs/small_file.h"
#include "remote/remote_log.h"
#include "run/run_log.h"

#include <QFile>

namespace kelvora {

RunStateRecordKeeper::RunStateRecordKeeper(const ModuleRun& run, const QString& socketPath,
                                           bool publicView)
    : m_run(run), m_path(RunStateRecordPath(socketPath)), m_publicView(publicView) {
    // The events of one exchange come in one turn: one write for them all.
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    QObject::connect(&m_pending, &QTimer::timeout, [this] { Write(); });
    Write();
}

RunStateRecordKeeper::~RunStateRecordKeeper() {
    // Empty until a write has succeeded: a file this keeper never wrote is left alone.
    if (!m_written.isEmpty())
        QFile::remove(m_path);
}

void RunStateRecordKeeper::OnSnapshot(const RunSnapshot& /*now*/) {
    if (!m_pending.isActive())
        m_pending.start();
}

RunStateRecord RunStateRecordKeeper::RecordOf(const RunSnapshot& snapshot, bool publicView) {
    RunStateRecord record;
    record.Model = QString::fromStdString(snapshot.Model);
    record.Link = QString::fromLatin1(LinkStateToken(snapshot.Link));
    // Channels count from 1 and at most two are recorded; a snapshot with 0 channels gives an
    // empty list.
    for (int channel = 1; channel <= snapshot.Channels && channel <= 2; ++channel) {
        RunStateRecord::Channel shown;
        shown.Number = channel;
        shown.Celsius = snapshot.MeasuredCelsius(channel);
        shown.Open = snapshot.SensorOpen(channel);
        if (const std::optional<TimedReading>& reading = snapshot.ReadingOf(channel))
            shown.TimeMs = reading->UtcMs;
        record.Channels.push_back(shown);
    }
    record.SetPoint = snapshot.SetPointCelsius();
    record.PublicView = publicView;
    return record;
}

void RunStateRecordKeeper::Write() {
    const QByteArray text = WriteRunStateRecord(RecordOf(m_run.Snapshot(), m_publicView));
    if (text == m_written)
        return;
    // On failure m_written keeps its old text, so the next change tries again; m_failed silences
    // repeats until a write succeeds.
    if (const QString error = ReplaceFile(m_path, text); !error.isEmpty()) {
        if (!std::exchange(m_failed, true))
            qCWarning(RemoteLog).noquote()
                << error << "- the other runs' pages will not show this one's readings";
        return;
    }
    m_written = text;
    m_failed = false;
}

} // namespace kelvora
