// The CSV log reader on any bytes: it never crashes, every line after the
// header is either loaded or skipped, loaded records hold real times and
// finite numbers, and reading the text in pieces gives what reading it whole
// does.
//
// Input: byte 0 picks the size of the pieces (1 to 256 bytes); the rest is
// the log text.
#include "support/require.h"
#include "trend/csv_log_reader.h"
#include "trend/log_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

bool SameRecord(const LogRecord& a, const LogRecord& b) {
    return a.TimeMs == b.TimeMs && a.ElapsedS == b.ElapsedS && a.Channel1 == b.Channel1 &&
           a.Channel2 == b.Channel2 && a.SetPoint == b.SetPoint && a.Event == b.Event;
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

    for (const LogRecord& record : whole.Records) {
        Require(record.TimeMs >= 0 && record.TimeMs <= LatestLogTimeMs,
                "a loaded time lies in years 1970 to 9999", shown);
        Require(ParseLogTime(FormatLogTime(record.TimeMs)) == record.TimeMs,
                "a loaded time is a real moment", shown);
        Require(std::isfinite(record.ElapsedS) && record.ElapsedS >= 0.0,
                "elapsed seconds are finite and not negative", shown);
        Require(Finite(record.Channel1) && Finite(record.Channel2) && Finite(record.SetPoint),
                "temperatures are finite", shown);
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
