#pragma once

#include "log_format/log_record.h"

#include <string>

namespace kelvora {

// The first line of a log file, "time_utc,...,event\n".
std::string LogHeaderLine();

// The record as one line ending in "\n": the time in UTC with milliseconds
// (empty outside the years 1970 to 9999), elapsed seconds with three
// decimals, temperatures with one, the event quoted (see QuotedField) or an
// empty cell on a reading line.
std::string FormatLogLine(const LogRecord& record);

} // namespace kelvora
