#include "trend/log_loading.h"

#include "log_format/log_events.h"
#include "log_format/run_time_line.h"
#include "trend/history_events.h"
#include "trend/trend_history.h"

#include <QFile>

#include <limits>
#include <optional>

namespace kelvora {
namespace {

double ValueOrGap(const std::optional<double>& value) {
    // NaN stands for a missing value, which the history takes as a gap in that channel's line.
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

QString Count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

// Reads a log into a history, counting the records whose time went back.
class LogHistoryFill {
public:
    explicit LogHistoryFill(TrendHistory& into)
        : m_into(into), m_reader([this](const LogRecord& record) {
              // One late record can be refused up to three times, as a gap, a set point and a
              // reading, which raises the history's own count by three. Comparing before and after
              // counts the record once.
              const std::size_t before = m_into.OutOfOrder();
              Apply(record);
              if (m_into.OutOfOrder() != before)
                  ++m_outOfOrder;
          }) {
        m_into.Clear();
    }
    // The reader's callback holds this object's address, so a copy would feed the records to the
    // original.
    LogHistoryFill(const LogHistoryFill&) = delete;
    LogHistoryFill& operator=(const LogHistoryFill&) = delete;

    void Feed(std::string_view bytes) { m_reader.Feed(bytes); }
    LogLoad Finish() {
        LogLoad load;
        load.Summary = m_reader.Finish();
        load.OutOfOrder = m_outOfOrder;
        return load;
    }

private:
    void Apply(const LogRecord& record) {
        // Elapsed time that starts again is another recording: whatever
        // happened between was not measured, however close the wall clock
        // puts them.
        const LogEvent event = ParseLogEvent(record.Event);
        const bool restarted = m_lastElapsedMs && record.ElapsedMs < *m_lastElapsedMs;
        if (restarted || event.Kind == LogEventKind::RecordingStarted)
            m_timeLine.Restart();
        m_lastElapsedMs = record.ElapsedMs;
        // On the run's time line, as the live trend put it: after a wall
        // clock set back, the time it read plus what it was set back by.
        const std::int64_t time = m_timeLine.Read(record.TimeMs, record.ElapsedMs).ShownMs;
        if (restarted)
            m_into.AddGap(time);
        // The set point is taken where the live trend takes it: at a reading
        // and at a set point that reached the module. Other lines carry it
        // too, but one that did not arrive is not yet a step.
        const bool settles = event.Kind == LogEventKind::Reading ||
                             (event.Kind == LogEventKind::SetPointSent && event.Delivered);
        if (record.SetPoint && settles)
            m_into.SetSetPoint(time, *record.SetPoint);
        if (event.Kind == LogEventKind::Reading)
            m_into.AddReadings(time, ValueOrGap(record.Channel1), ValueOrGap(record.Channel2));
        else
            ApplyLogEvent(time, event, m_into);
    }

    TrendHistory& m_into;
    std::size_t m_outOfOrder = 0;
    std::optional<std::uint64_t> m_lastElapsedMs;
    RunTimeLine m_timeLine;
    CsvLogReader m_reader;
};

LogLoad LoadLogText(std::string_view text, TrendHistory& into) {
    LogHistoryFill fill(into);
    fill.Feed(text);
    return fill.Finish();
}

LogLoad LoadLogFile(const QString& path, TrendHistory& into) {
    LogFileReading reading(path, into);
    // Reads 1 MiB at a time. If opening failed, the first call returns false and the result
    // already holds the error.
    while (reading.Continue(1 << 20)) {
    }
    return reading.Result();
}

LogFileReading::LogFileReading(const QString& path, TrendHistory& into)
    : m_path(path), m_into(into) {
    // Cleared before the file is tried, so a failed opening does not leave an earlier log's rows
    // behind.
    m_into.Clear();
    if (!m_file.Open(QFile::encodeName(path).toStdString())) {
        Fail(
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromStdString(m_file.Error())));
        return;
    }
    if (m_file.Size() > MaxLogFileBytes) {
        Fail(QStringLiteral("Cannot open %1: it is larger than %2 GiB, more than years of "
                            "recording")
                 .arg(path)
                 .arg(MaxLogFileBytes >> 30));
        return;
    }
    // The fill exists only while there is more to read; Fail and the end of the file both drop it
    // and set m_done.
    m_fill = std::make_unique<LogHistoryFill>(m_into);
}

LogFileReading::~LogFileReading() = default;

void LogFileReading::Fail(const QString& error) {
    // Rows from pieces already read are thrown away too, so an error halfway leaves an empty
    // history, not part of one. Callers build the message from m_file.Error() before the file is
    // closed here.
    m_fill.reset();
    m_file.Close();
    m_into.Clear();
    m_result = LogLoad{};
    m_result.FileError = error;
    m_done = true;
}

bool LogFileReading::Continue(std::size_t bytes) {
    if (m_done)
        return false;
    m_piece.resize(bytes);
    const long got = m_file.Read(m_piece.data(), m_piece.size());
    if (got < 0) {
        Fail(QStringLiteral("Cannot read %1: %2")
                 .arg(m_path, QString::fromStdString(m_file.Error())));
        return false;
    }
    if (got > 0) {
        m_fill->Feed(std::string_view(m_piece.data(), static_cast<std::size_t>(got)));
        // A short piece is not taken as the end; only a read of zero bytes is, so the end takes
        // one more call.
        return true;
    }
    m_result = m_fill->Finish();
    m_fill.reset();
    m_file.Close();
    m_done = true;
    return false;
}

QString DescribeLoad(const LogLoad& load, const QString& name) {
    // The file error comes first because after it the summary is only a default one and says
    // nothing about the log.
    if (!load.FileError.isEmpty())
        return load.FileError;
    const CsvLogSummary& summary = load.Summary;
    if (!summary.Ok())
        return QStringLiteral("%1: %2").arg(name, QString::fromStdString(summary.Error));
    QString text =
        QStringLiteral("%1: %2 loaded").arg(name, Count(summary.Loaded, "line", "lines"));
    if (summary.Skipped > 0)
        text += QStringLiteral("; %1 skipped, the first is line %2 (%3)")
                    .arg(Count(summary.Skipped, "damaged line", "damaged lines"))
                    .arg(summary.FirstBadLine)
                    .arg(QString::fromStdString(summary.FirstBadReason));
    if (load.OutOfOrder > 0)
        text +=
            QStringLiteral("; %1 left out")
                .arg(Count(load.OutOfOrder, "line out of time order", "lines out of time order"));
    return text + QLatin1Char('.');
}

} // namespace kelvora
