#pragma once

#include "log_format/log_record.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// What reading a log came to.
struct CsvLogSummary {
    // Why the text is not a log (no header, a wrong one); nothing was read then.
    std::string Error;
    // Record lines after the header: each is either loaded or skipped.
    std::size_t Loaded = 0;
    std::size_t Skipped = 0;
    // The first skipped line's number (the header is line 1) and what was
    // wrong with it; 0 when none was skipped.
    std::size_t FirstBadLine = 0;
    std::string FirstBadReason;

    bool Ok() const { return Error.empty(); }
};

// Reads a log as it comes, in pieces of any size: every complete line is
// read when its line end arrives, so a file of any length is read in one
// pass and only its longest line is held. The header maps the known columns
// by name (in any order; unknown ones are ignored). A line that is not a
// record (a wrong field count, bad quoting, a NUL byte, a bad time or number,
// a last line cut off before its line end) is skipped and counted.
class CsvLogReader {
public:
    using Sink = std::function<void(const LogRecord&)>;

    // A record is a few dozen bytes; a line longer than this is not one.
    static constexpr std::size_t MaxLineBytes = 64 * 1024;

    // `sink` gets each record as it is read.
    explicit CsvLogReader(Sink sink);

    void Feed(std::string_view bytes);
    // The end of the text: a last line without its line end is a cut-off one.
    CsvLogSummary Finish();

private:
    void Append(std::string_view bytes);
    void CompleteLine(std::string_view line);
    void Header(std::string_view line);
    void Record(std::string_view line);
    void Bad(std::string reason);

    Sink m_sink;
    CsvLogSummary m_summary;
    enum class Stage { Header, Records, NotALog } m_stage = Stage::Header;
    std::size_t m_lineNumber = 0;
    // The line so far when a piece ended inside it; past MaxLineBytes only
    // the fact that it is too long is kept.
    std::string m_pending;
    bool m_overlong = false;
    // Where each known column is in a record, and how many fields a record has.
    std::array<std::size_t, LogColumns.size()> m_index{};
    std::size_t m_fieldCount = 0;
    std::string m_scratch;
    std::vector<std::string_view> m_fields;
    LogRecord m_record;
};

struct CsvLog {
    CsvLogSummary Summary;
    std::vector<LogRecord> Records;
};

// A whole log text at once.
CsvLog ReadCsvLog(std::string_view text);

} // namespace kelvora
