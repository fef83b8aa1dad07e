#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The first line of a log file.
inline constexpr char CsvHeader[] = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";

// One line of the log: a reading exchange (no event) or an event.
struct CsvRecord {
    QDateTime Utc;
    std::uint64_t ElapsedMs = 0;
    std::optional<double> Channel1;
    std::optional<double> Channel2;
    std::optional<double> SetPoint;
    std::string Event;
};

// "2026-12-14T09:30:07.412Z"; empty for an invalid time.
std::string UtcTimeText(const QDateTime& time);
// Seconds with three decimals: 61234 -> "61.234".
std::string ElapsedText(std::uint64_t ms);
// One decimal with "." whatever the locale; empty for no value or one that
// is not a number.
std::string OneDecimal(std::optional<double> value);
// The text in double quotes, quotes doubled. Each line break (CR LF, CR or
// LF) and every other control character becomes one blank, so a record
// never spans two lines; bytes that are not UTF-8 become U+FFFD.
std::string QuotedField(std::string_view text);
// The record as one line ending in "\n"; an empty event is an empty cell.
std::string CsvLine(const CsvRecord& record);

} // namespace kelvora
