/*
 * Assembles lines from pieces of text and turns them into records for the sink. Feed finds the
 * line ends, holding an unfinished line in m_pending, and hands complete lines to CompleteLine.
 * There m_stage decides: the first line goes to Header, which maps columns to field positions, and
 * later lines go to Record, which uses that map. A bad header ends reading for good, while a bad
 * record is only counted. Call Finish once after the last piece, since it deals with an unfinished
 * line and closes the reader.
 */
#include "log_format/csv_log_reader.h"

#include "log_format/csv_fields.h"
#include "log_format/log_time.h"

#include <charconv>
#include <cmath>

namespace kelvora {
namespace {

// The values index m_index, which Header fills by position in LogColumns, so both must keep the
// same order.
enum Column : std::size_t { TimeUtc, ElapsedS, Channel1, Channel2, SetPointC, Event };

// The UTF-8 byte order mark, which some programs put in front of a text; left in, it would spoil
// the first column's name.
constexpr std::string_view Bom = "\xEF\xBB\xBF";

std::string HeaderText() {
    std::string text;
    for (const std::string_view name : LogColumns) {
        if (!text.empty())
            text += ',';
        text += name;
    }
    return text;
}

// A plain decimal as the log writes it: an optional minus (when `signedValue`),
// 1 to `maxWhole` digits, optionally a point and 1 to 6 more. No blanks,
// exponents, "+", "inf" or "nan".
std::optional<double> Decimal(std::string_view text, bool signedValue, std::size_t maxWhole) {
    std::size_t i = 0;
    if (signedValue && i < text.size() && text[i] == '-')
        ++i;
    // Moves i past a run of digits and returns the run's length, so the same step serves both
    // sides of the point.
    const auto digits = [&text, &i] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    const std::size_t whole = digits();
    if (whole == 0 || whole > maxWhole)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction = digits();
        if (fraction == 0 || fraction > 6)
            return std::nullopt;
    }
    // Anything left over refuses the text. This check comes before from_chars, which by itself
    // would accept "1e5" or "inf".
    if (i != text.size())
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// elapsed_s in whole milliseconds: a decimal as above, unsigned, of 1 to 12
// whole digits (past a millisecond, digits are dropped).
std::optional<std::uint64_t> ElapsedMs(std::string_view text) {
    // The 12-digit limit keeps the sum below in range: 999999999999 seconds is under 10^15 ms,
    // which 64 bits hold easily.
    if (!Decimal(text, false, 12))
        return std::nullopt;
    std::uint64_t ms = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i)
        ms = ms * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ms *= 1000;
    std::uint64_t scale = 100;
    // Skips the point, then weighs the digits 100, 10 and 1: "61.2345" gives 61000 + 200 + 30 + 4
    // = 61234, the 5 dropped. Without a point, i is already at the end and the loop does not run.
    for (++i; i < text.size() && scale > 0; ++i, scale /= 10)
        ms += static_cast<std::uint64_t>(text[i] - '0') * scale;
    return ms;
}

} // namespace

CsvLogReader::CsvLogReader(Sink sink) : m_sink(std::move(sink)) {}

// Fed "ab" and then "c\nd", it holds "ab", completes "abc" and holds "d" for the next piece.
void CsvLogReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            Append(bytes);
            return;
        }
        const std::string_view line = bytes.substr(0, end);
        if (m_pending.empty() && !m_overlong && line.size() <= MaxLineBytes) {
            // The whole line is in this piece: read it where it is.
            CompleteLine(line);
        } else {
            // Append may find the line too long and empty m_pending; CompleteLine then goes by
            // m_overlong, not by the text.
            Append(line);
            CompleteLine(m_pending);
        }
        m_pending.clear();
        // Cleared at each line end, so a line that is too long costs only itself.
        m_overlong = false;
        bytes.remove_prefix(end + 1);
    }
}

void CsvLogReader::Append(std::string_view bytes) {
    if (m_overlong)
        return;
    if (m_pending.size() + bytes.size() > MaxLineBytes) {
        m_overlong = true;
        m_pending.clear();
        // Asks for the memory to be given back, as the rest of this line is not stored.
        m_pending.shrink_to_fit();
        return;
    }
    m_pending.append(bytes);
}

CsvLogSummary CsvLogReader::Finish() {
    if (!m_pending.empty() || m_overlong) {
        if (m_stage == Stage::Header) {
            // A log of nothing but its header, without the line end.
            CompleteLine(m_pending);
        } else {
            // Counted even though it never completed, so the reported line number is right. It is
            // not read as a record, even if it looks whole: its last number may have lost digits.
            ++m_lineNumber;
            if (m_stage == Stage::Records)
                Bad("cut off before its line end");
        }
        m_pending.clear();
        m_overlong = false;
    }
    // Still waiting for a header here means that no line was read at all.
    if (m_stage == Stage::Header && m_summary.Error.empty())
        m_summary.Error = "The file is empty.";
    // Further pieces would belong to another text.
    m_stage = Stage::NotALog;
    return m_summary;
}

// Counts first, so line numbers include the header and the bad lines. The length test precedes any
// look at the text, because the text of an overlong line is already gone.
void CsvLogReader::CompleteLine(std::string_view line) {
    ++m_lineNumber;
    if (m_stage == Stage::NotALog)
        return;
    if (m_overlong) {
        if (m_stage == Stage::Header) {
            m_summary.Error = "Not a Kelvora log: its first line is far too long for the header " +
                              HeaderText() + ".";
            m_stage = Stage::NotALog;
        } else {
            Bad("longer than any record");
        }
        return;
    }
    // Accepts CR LF line ends. A line of a lone CR becomes empty and, after the header, is skipped
    // as such.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (m_stage == Stage::Header)
        Header(line);
    else
        Record(line);
}

void CsvLogReader::Header(std::string_view line) {
    if (line.substr(0, Bom.size()) == Bom)
        line.remove_prefix(Bom.size());
    // Set in advance so that each early return below leaves the text refused; only a complete
    // header reaches the switch to Records.
    m_stage = Stage::NotALog;
    const std::string expected =
        "Not a Kelvora log: its first line is not the header " + HeaderText() + ".";
    if (line.find('\0') != std::string_view::npos || !SplitCsvLine(line, m_scratch, m_fields)) {
        m_summary.Error = expected;
        return;
    }
    constexpr std::size_t Missing = static_cast<std::size_t>(-1);
    // The largest size_t serves as the mark because no field can have that position.
    m_index.fill(Missing);
    std::size_t known = 0;
    for (std::size_t field = 0; field < m_fields.size(); ++field) {
        for (std::size_t column = 0; column < LogColumns.size(); ++column) {
            if (m_fields[field] != LogColumns[column])
                continue;
            if (m_index[column] != Missing) {
                m_summary.Error = "Not a Kelvora log: its header names the column " +
                                  std::string(LogColumns[column]) + " twice.";
                return;
            }
            // If the third field bears the first known name, m_index[0] becomes 2 and records are
            // read from there.
            m_index[column] = field;
            ++known;
        }
    }
    // With no known name at all this is likely another kind of file, so the message shows the
    // whole expected header instead of one missing column.
    if (known == 0) {
        m_summary.Error = expected;
        return;
    }
    for (std::size_t column = 0; column < LogColumns.size(); ++column) {
        if (m_index[column] == Missing) {
            m_summary.Error = "Not a Kelvora log: its header has no " +
                              std::string(LogColumns[column]) + " column.";
            return;
        }
    }
    // Unknown columns count too: records must have a field for them although it is ignored.
    m_fieldCount = m_fields.size();
    m_stage = Stage::Records;
}

void CsvLogReader::Record(std::string_view line) {
    if (line.empty())
        return Bad("empty");
    if (line.find('\0') != std::string_view::npos)
        return Bad("holds a NUL byte");
    if (!SplitCsvLine(line, m_scratch, m_fields))
        return Bad("its quoting is malformed");
    if (m_fields.size() != m_fieldCount)
        return Bad(std::to_string(m_fields.size()) + " fields where the header has " +
                   std::to_string(m_fieldCount));

    // In range because the field count equals the header's, and every m_index entry is below that.
    const auto field = [this](Column column) { return m_fields[m_index[column]]; };
    const auto time = ParseLogTime(field(TimeUtc));
    if (!time)
        return Bad("time_utc is not a UTC time such as 2026-12-14T09:30:07.412Z");
    const auto elapsed = ElapsedMs(field(ElapsedS));
    if (!elapsed)
        return Bad("elapsed_s is not a number of seconds");
    // An empty cell is no value; anything else must be a temperature.
    const auto temperature = [&](Column column, std::optional<double>& into) {
        // m_record is reused from line to line; without the reset an empty cell would keep the
        // last record's temperature.
        into.reset();
        const std::string_view text = field(column);
        if (text.empty())
            return true;
        into = Decimal(text, true, 6);
        return into.has_value();
    };
    if (!temperature(Channel1, m_record.Channel1))
        return Bad("channel1_C is not a temperature");
    if (!temperature(Channel2, m_record.Channel2))
        return Bad("channel2_C is not a temperature");
    if (!temperature(SetPointC, m_record.SetPoint))
        return Bad("setpoint_C is not a temperature");
    m_record.TimeMs = *time;
    m_record.ElapsedMs = *elapsed;
    // A copy, since the view points into the line or the scratch, which the next line reuses.
    m_record.Event.assign(field(Event));
    ++m_summary.Loaded;
    if (m_sink)
        m_sink(m_record);
}

// Counts each bad line but keeps only the first one's number and reason. Line numbers start at 1,
// which leaves 0 free to mean none.
void CsvLogReader::Bad(std::string reason) {
    ++m_summary.Skipped;
    if (m_summary.FirstBadLine == 0) {
        m_summary.FirstBadLine = m_lineNumber;
        m_summary.FirstBadReason = std::move(reason);
    }
}

// The sink's push_back copies each record, so Records.size() equals Summary.Loaded. A last line
// without a line end is not among them.
CsvLog ReadCsvLog(std::string_view text) {
    CsvLog log;
    CsvLogReader reader([&log](const LogRecord& record) { log.Records.push_back(record); });
    reader.Feed(text);
    log.Summary = reader.Finish();
    return log;
}

} // namespace kelvora
