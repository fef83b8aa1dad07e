/*
 * Converts between the log's time stamps and milliseconds since 1970, in UTC throughout, without
 * locale or time zone. Parsing checks the shape, then the digits, then the calendar, and computes
 * only once all three hold. Formatting clamps its input, so it gives a valid stamp for any number,
 * and a time within the range comes back unchanged when parsed.
 */
#include "log_format/log_time.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace kelvora {
namespace {

// The decimal number in text[from, from + count), all digits.
std::optional<unsigned> Digits(std::string_view text, std::size_t from, std::size_t count) {
    // The range must lie inside `text`; ParseLogTime makes sure of that by checking the length
    // first.
    const char* const end = text.data() + from + count;
    unsigned value = 0;
    const auto result = std::from_chars(text.data() + from, end, value);
    // from_chars stops at the first non-digit without an error: "1x" gives 1, and only the end
    // position shows that a character was left over.
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> ParseLogTime(std::string_view text) {
    namespace chrono = std::chrono;
    // Bytes 0-3 year, 5-6 month, 8-9 day, 11-12 hour, 14-15 minute,
    // 17-18 second, 20-22 milliseconds; the rest are the fixed separators.
    constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != Shape.size())
        return std::nullopt;
    // Only the separators are compared here; the places marked 'd' are left to Digits.
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] != 'd' && text[i] != Shape[i])
            return std::nullopt;
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2), milli = Digits(text, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !milli)
        return std::nullopt;
    // ok(): a real day of the calendar (no 30 February).
    const chrono::year_month_day date{chrono::year{static_cast<int>(*year)}, chrono::month{*month},
                                      chrono::day{*day}};
    // No upper bound on the year is needed, as four digits end at 9999.
    if (*year < 1970 || !date.ok() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const chrono::sys_time<chrono::milliseconds> time =
        chrono::sys_days{date} + chrono::hours{*hour} + chrono::minutes{*minute} +
        chrono::seconds{*second} + chrono::milliseconds{*milli};
    return time.time_since_epoch().count();
}

std::string FormatLogTime(std::int64_t ms) {
    using namespace std::chrono;
    // A time before 1970 becomes the first stamp and one past the range the last, which keeps the
    // year at four digits.
    const sys_time<milliseconds> time{
        milliseconds{std::clamp<std::int64_t>(ms, 0, LatestLogTimeMs)}};
    // 86401500 splits into the day 1970-01-02 and a remainder of 1500 ms, written as 00:00:01.500.
    const sys_days midnight = floor<days>(time);
    const year_month_day date{midnight};
    const hh_mm_ss clock{time - midnight};
    char text[64];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

} // namespace kelvora
