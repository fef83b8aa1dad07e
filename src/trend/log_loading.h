#pragma once

#include "log_format/csv_log_reader.h"

#include <QString>

#include <cstddef>
#include <string_view>

namespace kelvora {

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

// One sentence for the operator: what was loaded, what was skipped and the
// first bad line, or why nothing was.
QString DescribeLoad(const LogLoad& load, const QString& name);

} // namespace kelvora
