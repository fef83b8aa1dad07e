/*
 * Converts between milliseconds since 1970 and the log's UTC stamps with integer arithmetic alone,
 * so no time zone setting takes part. Parsing checks the shape, then the digits, then the ranges,
 * and only then counts days; formatting splits the time into whole days and a remainder and turns
 * the days back into a date. The two day conversions are inverses of each other and must be
 * changed together.
 */
#include "log_format/log_time.h"

#include <cstdio>

namespace kelvora {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back: the era-based civil calendar arithmetic (400-year eras of 146097 days).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March here, so a leap day falls at the end of its year, and January
    // and February belong to the year before. 1970-01-01 becomes year 1969: era 4, year 369 of it,
    // day 306, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t Year;
    unsigned Month;
    unsigned Day;
};

Civil CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of DaysFromCivil, with March as 0: day 306 gives 1532 / 153 = 10,
    // which is January, and the year then moves on by one.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

bool LeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; ParseLogTime tests it before calling.
    return month == 2 && LeapYear(year) ? 29 : Days[month - 1];
}

// The decimal number in text[from, from + count), all digits.
std::optional<unsigned> Digits(std::string_view text, std::size_t from, std::size_t count) {
    unsigned value = 0;
    // Signs and spaces are refused. The index is not checked, so the caller must have checked the
    // length.
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace

std::optional<std::int64_t> ParseLogTime(std::string_view text) {
    // Bytes 0-3 year, 5-6 month, 8-9 day, 11-12 hour, 14-15 minute,
    // 17-18 second, 20-22 milliseconds; the rest are the fixed separators.
    constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != Shape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] != 'd' && text[i] != Shape[i])
            return std::nullopt;
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2), milli = Digits(text, 20, 3);
    if (!year || !month || !day || !hour || !minute || !second || !milli)
        return std::nullopt;
    if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 ||
        *day > DaysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const std::int64_t days = DaysFromCivil(*year, *month, *day);
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second;
    return seconds * 1000 + *milli;
}

std::string FormatLogTime(std::int64_t ms) {
    // Clamping keeps the remainder from going negative and the year at four digits.
    if (ms < 0)
        ms = 0;
    if (ms > LatestLogTimeMs)
        ms = LatestLogTimeMs;
    const std::int64_t days = ms / 86400000;
    // For example, 34207412 ms into the day prints as 09:30:07.412.
    const std::int64_t inDay = ms % 86400000;
    const Civil date = CivilFromDays(days);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(date.Year), date.Month, date.Day,
                  static_cast<long long>(inDay / 3600000),
                  static_cast<long long>(inDay / 60000 % 60),
                  static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
    return text;
}

} // namespace kelvora
