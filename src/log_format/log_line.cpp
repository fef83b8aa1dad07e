/*
 * Builds the log's text lines, header and records alike, as comma-separated cells in the order of
 * LogColumns, each line ending in a newline.
 */
#include "log_format/log_line.h"

#include "log_format/csv_fields.h"
#include "log_format/log_time.h"

namespace kelvora {

std::string LogHeaderLine() {
    std::string line;
    for (const std::string_view name : LogColumns) {
        if (!line.empty())
            line += ',';
        line += name;
    }
    return line + '\n';
}

std::string FormatLogLine(const LogRecord& record) {
    std::string line;
    // FormatLogTime would clamp an outlying time to a real stamp, so the range is tested here and
    // the cell stays empty.
    if (record.TimeMs >= 0 && record.TimeMs <= LatestLogTimeMs)
        line = FormatLogTime(record.TimeMs);
    line += ',';
    line += ElapsedText(record.ElapsedMs);
    line += ',';
    line += OneDecimal(record.Channel1);
    line += ',';
    line += OneDecimal(record.Channel2);
    line += ',';
    line += OneDecimal(record.SetPoint);
    line += ',';
    if (!record.Event.empty())
        line += QuotedField(record.Event);
    line += '\n';
    return line;
}

} // namespace kelvora
