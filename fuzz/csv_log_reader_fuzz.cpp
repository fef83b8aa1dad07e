// The CSV log reader on any bytes: it never crashes, every line after the
// header is either loaded or skipped, loaded records hold real times and
// finite numbers, and reading the text in pieces gives what reading it whole
// does. Every record read writes back as a line that reads as the same
// record (its numbers at the one decimal the writer keeps, its event on one
// line), and its event reads as the same event; an alarm's or a program's
// sentence stays as it is when announced by them, and any text announced
// reads back as its announcer's; a wall clock set back reads back as the
// sentence it was written with. The records put on a run's time line never
// go back within a recording.
//
// Input: byte 0 picks the size of the pieces (1 to 256 bytes); the rest is
// the log text.
#include "log_format/csv_fields.h"
#include "log_format/csv_log_reader.h"
#include "log_format/log_events.h"
#include "log_format/log_line.h"
#include "log_format/log_time.h"
#include "log_format/run_time_line.h"
#include "support/require.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace kelvora;
using kelvora::fuzz::Require;

CsvLog ReadInPieces(std::string_view text, std::size_t size) {
    CsvLog log;
    CsvLogReader reader([&log](const LogRecord& record) { log.Records.push_back(record); });
    for (std::size_t at = 0; at < text.size(); at += size)
        reader.Feed(text.substr(at, size));
    log.Summary = reader.Finish();
    return log;
}

bool Finite(const std::optional<double>& value) {
    return !value || std::isfinite(*value);
}

// A record as the writer keeps it: one decimal, the event on one line.
LogRecord AsWritten(const LogRecord& record) {
    LogRecord written = record;
    const auto decimal = [](const std::optional<double>& value) -> std::optional<double> {
        const std::string text = OneDecimal(value);
        double rounded = 0.0;
        if (text.empty() ||
            std::from_chars(text.data(), text.data() + text.size(), rounded).ec != std::errc())
            return std::nullopt;
        return rounded;
    };
    written.Channel1 = decimal(record.Channel1);
    written.Channel2 = decimal(record.Channel2);
    written.SetPoint = decimal(record.SetPoint);
    written.Event = OneLineText(record.Event);
    return written;
}

void CheckWrittenBack(const LogRecord& record, const std::string& shown) {
    // The reader takes six whole digits; a value that rounds up to a seventh
    // (no module reads a million degrees) has no line to go back to.
    const auto fits = [](const std::optional<double>& value) {
        return !value || std::fabs(*value) < 999999.95;
    };
    if (!fits(record.Channel1) || !fits(record.Channel2) || !fits(record.SetPoint))
        return;
    const CsvLog back = ReadCsvLog(LogHeaderLine() + FormatLogLine(record));
    Require(back.Summary.Ok() && back.Records.size() == 1 && back.Summary.Skipped == 0,
            "a record read writes back as one record", shown);
    const LogRecord expected = AsWritten(record);
    Require(back.Records[0] == expected, "a record written back reads as the same record", shown);
    // The event's words mean the same after the trip.
    const LogEvent event = ParseLogEvent(expected.Event);
    Require(ParseLogEvent(back.Records[0].Event) == event, "an event reads back as itself", shown);
    Require(event.Text == expected.Event, "an event keeps its sentence whole", shown);
    Require(!event.Value || std::isfinite(*event.Value), "a set point read is finite", shown);
    Require((event.Kind == LogEventKind::ClockSetBack) == event.SetBack.has_value(),
            "a wall clock set back, and only that, says from when to when", shown);
    if (event.SetBack)
        Require(event.SetBack->ByMs() > 0 && ClockSetBackSentence(*event.SetBack) == event.Text,
                "a wall clock set back goes back, and its sentence writes back whole", shown);
    Require((event.Kind == LogEventKind::Reading) == expected.Event.empty(),
            "only an empty event cell is a reading", shown);
    const bool alarm =
        event.Kind == LogEventKind::AlarmRaised || event.Kind == LogEventKind::AlarmCleared;
    for (const Announcer announcer : {Announcer::Alarm, Announcer::Program}) {
        const std::string sentence = AnnouncementSentence(announcer, record.Event);
        const LogEventKind kind = ParseLogEvent(sentence).Kind;
        Require(announcer == Announcer::Alarm
                    ? kind == LogEventKind::AlarmRaised || kind == LogEventKind::AlarmCleared
                    : kind == LogEventKind::Program,
                "an announcement reads back as its announcer's", shown);
        const bool own =
            announcer == Announcer::Alarm ? alarm : event.Kind == LogEventKind::Program;
        if (own)
            Require(sentence == expected.Event, "an announcer's own sentence stays as it is",
                    shown);
    }
}

bool SameRecord(const LogRecord& a, const LogRecord& b) {
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string shown = fuzz::Escaped(text.substr(0, 200));

    const CsvLog whole = ReadCsvLog(text);
    const CsvLogSummary& summary = whole.Summary;
    Require(whole.Records.size() == summary.Loaded, "every record loaded reaches the sink", shown);

    // Physical lines: a last one without its line end counts too.
    const auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t lines = ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
    if (!summary.Ok()) {
        Require(summary.Loaded == 0 && summary.Skipped == 0, "what is not a log loads nothing",
                shown);
    } else {
        Require(lines >= 1, "a log has its header", shown);
        Require(summary.Loaded + summary.Skipped == lines - 1,
                "every line after the header is loaded or skipped", shown);
    }
    Require((summary.FirstBadLine == 0) == (summary.Skipped == 0),
            "a first bad line exactly when lines were skipped", shown);
    if (summary.FirstBadLine != 0)
        Require(summary.FirstBadLine >= 2 && summary.FirstBadLine <= lines,
                "the first bad line is a record line", shown);

    RunTimeLine timeLine;
    std::optional<std::int64_t> placedBefore;
    std::optional<std::uint64_t> elapsedBefore;
    for (const LogRecord& record : whole.Records) {
        if (elapsedBefore && record.ElapsedMs < *elapsedBefore)
            timeLine.Restart();
        const bool sameRecording = elapsedBefore && record.ElapsedMs >= *elapsedBefore;
        const std::int64_t placed = timeLine.Read(record.TimeMs, record.ElapsedMs).ShownMs;
        if (sameRecording)
            Require(placed >= *placedBefore, "the run's time line never goes back", shown);
        placedBefore = placed;
        elapsedBefore = record.ElapsedMs;
        Require(record.TimeMs >= 0 && record.TimeMs <= LatestLogTimeMs,
                "a loaded time lies in years 1970 to 9999", shown);
        Require(ParseLogTime(FormatLogTime(record.TimeMs)) == record.TimeMs,
                "a loaded time is a real moment", shown);
        Require(record.ElapsedMs < 1'000'000'000'000'000ull,
                "elapsed seconds have at most twelve whole digits", shown);
        Require(Finite(record.Channel1) && Finite(record.Channel2) && Finite(record.SetPoint),
                "temperatures are finite", shown);
        CheckWrittenBack(record, shown);
    }

    const CsvLog pieces = ReadInPieces(text, piece);
    Require(pieces.Summary.Error == summary.Error && pieces.Summary.Loaded == summary.Loaded &&
                pieces.Summary.Skipped == summary.Skipped &&
                pieces.Summary.FirstBadLine == summary.FirstBadLine &&
                pieces.Summary.FirstBadReason == summary.FirstBadReason,
            "pieces of " + std::to_string(piece) + " bytes sum up as the whole text", shown);
    for (std::size_t i = 0; i < whole.Records.size(); ++i)
        Require(SameRecord(pieces.Records[i], whole.Records[i]),
                "pieces of any size read the same records", shown);
    return 0;
}
