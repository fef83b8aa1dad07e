#include "trend/log_loading.h"

#include "log_format/log_events.h"
#include "trend/history_events.h"
#include "trend/trend_history.h"

#include <QFile>

#include <limits>
#include <optional>

namespace kelvora {
namespace {

double ValueOrGap(const std::optional<double>& value) {
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

QString Count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Reads a log into a history, counting the records whose time went back.
class HistoryFill {
public:
    explicit HistoryFill(TrendHistory& into)
        : m_into(into), m_reader([this](const LogRecord& record) {
              const std::size_t before = m_into.OutOfOrder();
              Apply(record);
              if (m_into.OutOfOrder() != before)
                  ++m_outOfOrder;
          }) {
        m_into.Clear();
    }
    HistoryFill(const HistoryFill&) = delete;
    HistoryFill& operator=(const HistoryFill&) = delete;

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
        if (m_lastElapsedMs && record.ElapsedMs < *m_lastElapsedMs)
            m_into.AddGap(record.TimeMs);
        m_lastElapsedMs = record.ElapsedMs;
        if (record.SetPoint)
            m_into.SetSetPoint(record.TimeMs, *record.SetPoint);
        const LogEvent event = ParseLogEvent(record.Event);
        if (event.Kind == LogEventKind::Reading)
            m_into.AddReadings(record.TimeMs, ValueOrGap(record.Channel1),
                               ValueOrGap(record.Channel2));
        else
            ApplyLogEvent(record.TimeMs, event, m_into);
    }

    TrendHistory& m_into;
    std::size_t m_outOfOrder = 0;
    std::optional<std::uint64_t> m_lastElapsedMs;
    CsvLogReader m_reader;
};

} // namespace

LogLoad LoadLogText(std::string_view text, TrendHistory& into) {
    HistoryFill fill(into);
    fill.Feed(text);
    return fill.Finish();
}

LogLoad LoadLogFile(const QString& path, TrendHistory& into) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        into.Clear();
        LogLoad load;
        load.FileError = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return load;
    }
    HistoryFill fill(into);
    QByteArray piece;
    for (;;) {
        piece = file.read(1 << 20);
        if (piece.isEmpty())
            break;
        fill.Feed(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
    }
    LogLoad load = fill.Finish();
    if (file.error() != QFileDevice::NoError) {
        into.Clear();
        load.FileError = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    }
    return load;
}

QString DescribeLoad(const LogLoad& load, const QString& name) {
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
