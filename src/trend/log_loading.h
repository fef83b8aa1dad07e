#pragma once

#include "log_format/csv_log_reader.h"

#include "outside_file/outside_file.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kelvora {

class LogHistoryFill;
class TrendHistory;

// What loading a log into a history came to.
struct LogLoad {
    // The file could not be read; Summary.Error says when it is not a log.
    QString FileError;
    CsvLogSummary Summary;
    // Records left out because their time went back.
    std::size_t OutOfOrder = 0;

    bool Ok() const { return FileError.isEmpty() && Summary.Ok(); }
};

// Clears `into` and fills it from a whole log text as the live run filled
// its own: a reading line as a row, the set point on every line as steps,
// each event as ApplyLogEvent has it (link lost and back, alarms, program
// steps, ...), and a gap where the elapsed time starts again (a recording
// begun anew, also after one that was killed). It stays empty when the text
// is not a log.
LogLoad LoadLogText(std::string_view text, TrendHistory& into);
// The same from a file, read in pieces so that only the history stays in
// memory.
LogLoad LoadLogFile(const QString& path, TrendHistory& into);

// A log file read into a history a piece at a time, for a caller that must
// not wait for all of it (see LogFileLoad). The file is opened as any file
// from outside (see OutsideFile): only a regular file of at most
// MaxLogFileBytes is read.
class LogFileReading {
public:
    // More than years of recording (a day of two channels is about 4 MB).
    static constexpr std::uint64_t MaxLogFileBytes = std::uint64_t{4} << 30;

    // Clears `into` and opens `path`; Done() at once when it cannot be read.
    LogFileReading(const QString& path, TrendHistory& into);
    ~LogFileReading();
    LogFileReading(const LogFileReading&) = delete;
    LogFileReading& operator=(const LogFileReading&) = delete;

    // Reads up to `bytes` more onto the history; false once it is done.
    bool Continue(std::size_t bytes);
    bool Done() const { return m_done; }
    // What it came to, once done; the history is empty unless it is Ok().
    const LogLoad& Result() const { return m_result; }

private:
    void Fail(const QString& error);

    QString m_path;
    TrendHistory& m_into;
    OutsideFile m_file;
    std::unique_ptr<LogHistoryFill> m_fill;
    std::string m_piece;
    bool m_done = false;
    LogLoad m_result;
};

// One sentence for the operator: what was loaded, what was skipped and the
// first bad line, or why nothing was.
QString DescribeLoad(const LogLoad& load, const QString& name);

} // namespace kelvora
