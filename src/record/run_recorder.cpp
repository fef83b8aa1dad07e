#include "record/run_recorder.h"

#include "log_format/log_events.h"
#include "log_format/log_line.h"
#include "record/record_events.h"
#include "record/record_log.h"

namespace kelvora {

namespace {

// A reading's value for its cell: only a measurement of this exchange.
std::optional<double> Measured(const std::optional<Reading>& reading) {
    if (!reading || !reading->Measured())
        return std::nullopt;
    return reading->Celsius;
}

} // namespace

RunRecorder::RunRecorder(ModuleRun& run, IntervalTimer& syncTimer)
    : m_run(run), m_syncTimer(syncTimer), m_elapsed(run.Ticks()) {
    m_syncTimer.SetEnabled(false);
    m_syncTimer.OnTimer = [this] { SyncNow(); };
}

RunRecorder::~RunRecorder() {
    // Nobody is left to tell: a failure now is only logged.
    OnFailed = nullptr;
    Stop();
    // The timer is not ours and may outlive us, and its callback holds this.
    m_syncTimer.OnTimer = nullptr;
}

bool RunRecorder::Start(const QString& path, QString* error) {
    Stop();
    m_path = path;
    if (!m_file.Open(path)) {
        QString reason = m_file.Error();
        if (const std::optional<std::int64_t> holder = m_file.LockedBy(); holder && NameWriter)
            if (const QString writer = NameWriter(*holder); !writer.isEmpty())
                reason = writer + QStringLiteral(" is recording to it");
        qCWarning(RecordLog).noquote() << "cannot record to" << path + ":" << reason;
        if (error != nullptr)
            *error = reason;
        return false;
    }
    qCInfo(RecordLog).noquote() << "recording to" << path;
    m_elapsed.Restart();
    m_timeLine = RunTimeLine();
    m_sensorOpen = {};
    m_following.emplace(m_run, static_cast<RunObserver&>(*this));

    if (m_file.WasEmpty())
        Write(LogHeaderLine());
    else if (m_file.EndsMidLine())
        Write("\n"); // our lines start on lines of their own
    WriteEvent(RecordingStartedSentence);
    DescribeLink();
    return true;
}

void RunRecorder::Stop() {
    if (!Recording())
        return;
    WriteEvent(RecordingStoppedSentence);
    // Writing that last event may have failed, and Fail has then closed the file and told
    // OnFailed.
    if (!Recording())
        return;
    if (!m_file.Sync()) {
        Fail(m_file.Error());
        return;
    }
    Finish();
    qCInfo(RecordLog).noquote() << "recording to" << m_path << "stopped";
}

void RunRecorder::Finish() {
    m_file.Close();
    m_syncTimer.SetEnabled(false);
    m_following.reset();
}

void RunRecorder::Fail(const QString& reason) {
    // Finish comes first, so the callback finds the recorder idle and may call Start.
    Finish();
    qCWarning(RecordLog).noquote() << "recording to" << m_path << "stopped:" << reason;
    if (OnFailed) {
        // A copy: the callback may replace OnFailed or start another file.
        const auto failed = OnFailed;
        failed(m_path, reason);
    }
}

LogRecord RunRecorder::NextRecord(std::optional<std::int64_t> utcMs) {
    LogRecord record;
    record.TimeMs = utcMs.value_or(m_run.Clock().UtcMs());
    record.ElapsedMs = m_elapsed.Now();
    record.SetPoint = m_run.Snapshot().SetPointCelsius();
    // A wall clock set back says so on a line of its own, before the line
    // whose time went back: a reader then knows why, and orders the lines
    // by elapsed_s.
    if (const std::optional<ClockSetBack> setBack =
            m_timeLine.Read(record.TimeMs, record.ElapsedMs).SetBack) {
        LogRecord mark = record;
        mark.Event = ClockSetBackSentence(*setBack);
        Write(FormatLogLine(mark));
    }
    return record;
}

void RunRecorder::WriteEvent(const std::string& event, std::optional<std::int64_t> utcMs) {
    if (!Recording())
        return;
    LogRecord record = NextRecord(utcMs);
    record.Event = event;
    Write(FormatLogLine(record));
}

void RunRecorder::Write(const std::string& line) {
    if (!Recording())
        return;
    if (!m_file.Append(line)) {
        Fail(m_file.Error());
        return;
    }
    // A fresh interval only when none runs, so a steady stream of lines
    // cannot put the sync off.
    if (!m_syncTimer.Enabled())
        m_syncTimer.SetEnabled(true);
}

void RunRecorder::SyncNow() {
    // One shot: the next Write arms the timer again, so a quiet file is neither synced nor
    // checked.
    m_syncTimer.SetEnabled(false);
    if (!Recording())
        return;
    // Deleted, or its folder: the lines would go where nobody finds them.
    if (const std::optional<QString> why = m_file.Vanished()) {
        StartAgain(*why);
        return;
    }
    if (!m_file.Sync())
        Fail(m_file.Error());
}

void RunRecorder::StartAgain(const QString& why) {
    // Start may reach OnFailed, and a callback that starts another file changes m_path; the
    // messages below need the lost one.
    const QString path = m_path;
    // Finish, not Stop: a closing line would go to the lost file. The Stop inside Start then has
    // nothing to end.
    Finish();
    QString error;
    // Start runs as the condition, so error is filled before the text that uses it is built.
    const QString reason =
        Start(path, &error)
            ? why + QStringLiteral("; a new file was started in its place")
            : why + QStringLiteral(", and no new file can be started there: ") + error;
    qCWarning(RecordLog).noquote() << "recording to" << path << "lost:" << reason;
    if (OnFailed) {
        // A copy: the callback may replace OnFailed or start another file.
        const auto failed = OnFailed;
        failed(path, reason);
    }
}

void RunRecorder::DescribeLink() {
    switch (m_run.Link()) {
    case LinkState::Running:
    case LinkState::NotResponding:
    case LinkState::Disconnected:
        // Tells OnLinkState that this describes the present state and is not a change.
        m_describing = true;
        OnLinkState(m_run.Link());
        m_describing = false;
        break;
    default:
        break;
    }
}

void RunRecorder::OnLinkState(LinkState state) {
    switch (state) {
    case LinkState::Running: {
        const RunSnapshot& now = m_run.Snapshot();
        const SetPointLimits limits = now.Limits.value_or(SetPointLimits{});
        WriteEvent(ConnectedEvent(now.Caption, limits.Minimum(), limits.Maximum()));
        break;
    }
    case LinkState::NotResponding:
        WriteEvent(NotRespondingSentence);
        break;
    // A live loss is written by OnLinkLost with its own time, so writing it here too would give
    // two lines.
    case LinkState::Disconnected:
        // A recording started while the module is away says so.
        if (m_describing && m_run.Snapshot().LostSinceUtcMs)
            WriteEvent(LinkLostSentence);
        break;
    default:
        break;
    }
}

void RunRecorder::OnLinkLost(std::int64_t utcMs) {
    WriteEvent(LinkLostSentence, utcMs);
}

void RunRecorder::OnLinkBack(std::int64_t utcMs) {
    WriteEvent(LinkBackSentence, utcMs);
}

void RunRecorder::OnReadingsTaken(const std::optional<Reading>& channel1,
                                  const std::optional<Reading>& channel2) {
    if (!Recording())
        return;
    LogRecord record = NextRecord();
    record.Channel1 = Measured(channel1);
    record.Channel2 = Measured(channel2);
    Write(FormatLogLine(record));
    SensorEvents(channel1);
    SensorEvents(channel2);
}

// An open sensor is told once, a missing reply each time: open, open, no reply, fresh gives the
// events open, no reply, back. A missing reply leaves the flag as it is, so the return is still
// noticed.
void RunRecorder::SensorEvents(const std::optional<Reading>& reading) {
    if (!reading || (reading->Channel != 1 && reading->Channel != 2))
        return;
    bool& open = m_sensorOpen[static_cast<std::size_t>(reading->Channel - 1)];
    if (reading->SensorOpen) {
        if (!open)
            WriteEvent(SensorOpenSentence(reading->Channel));
        open = true;
    } else if (!reading->Fresh) {
        WriteEvent(NoReplySentence(reading->Channel));
    } else {
        if (open)
            WriteEvent(SensorBackSentence(reading->Channel));
        open = false;
    }
}

void RunRecorder::OnSetPointSent(const SetPoint& point) {
    WriteEvent(SetPointSentEvent(point, true));
}

void RunRecorder::OnSetPointUndelivered(const SetPoint& point) {
    // On its way when the module went: it goes out on return.
    WriteEvent(SetPointSentEvent(point, false));
}

void RunRecorder::OnNotice(const Notice& notice) {
    WriteEvent(ShownSentence(notice.Text));
}

void RunRecorder::OnCloseDownSent() {
    WriteEvent(CloseDownSentSentence);
}

void RunRecorder::OnRunEvent(const RunEvent& event) {
    WriteEvent(RunEventSentence(event));
}

} // namespace kelvora
