// The pieces of a log line, and the line, in any locale.
#include "log_format/csv_fields.h"
#include "log_format/log_line.h"
#include "log_format/log_time.h"
#include "record/support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvora {
namespace {

// Values are rounded to one decimal, so 21.46 gives 21.5 and 21.44 gives 21.4. A value that rounds
// to zero drops its minus sign, and a missing, NaN or infinite one gives an empty cell rather than
// a word a reader would have to know.
TEST(CsvLine, NumbersHaveOneDecimalAndAPointOrNothing) {
    const struct {
        std::optional<double> Value;
        const char* Text;
    } rows[] = {
        {21.5, "21.5"},     {-20.0, "-20.0"},   {999.0, "999.0"},
        {21.46, "21.5"},    {21.44, "21.4"},    {-0.04, "0.0"}, // no "-0.0"
        {1234.5, "1234.5"},                                     // no grouping
        {std::nullopt, ""}, {std::nan(""), ""}, {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(OneDecimal(row.Value), row.Text);
    }
}

TEST(CsvLine, TimesAreUtcWithMillisecondsAndElapsedSecondsHaveThreeDecimals) {
    LogRecord record;
    record.TimeMs = *ParseLogTime("2026-12-14T09:30:07.412Z");
    // The four commas after the elapsed time stand before two channels, the set point and the
    // event, all empty. An empty event is written without quotes.
    EXPECT_EQ(FormatLogLine(record), "2026-12-14T09:30:07.412Z,0.000,,,,\n");
    // A time the format cannot hold is an empty cell, which no reader takes.
    record.TimeMs = -1;
    EXPECT_EQ(FormatLogLine(record), ",0.000,,,,\n");
    record.TimeMs = LatestLogTimeMs + 1;
    // One millisecond past the latest time would need a five-digit year, so the cell is left empty
    // just as for a negative time.
    EXPECT_EQ(FormatLogLine(record), ",0.000,,,,\n");

    EXPECT_EQ(ElapsedText(0), "0.000");
    EXPECT_EQ(ElapsedText(5), "0.005");
    EXPECT_EQ(ElapsedText(61'234), "61.234");
    EXPECT_EQ(ElapsedText(10ull * 24 * 3600 * 1000), "864000.000"); // ten days
}

// The row with other controls passes its length of 6, because a string built from the bare literal
// would stop at the NUL and never test what follows it.
TEST(CsvLine, QuotedFieldsStayOnOneLine) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Quoted;
    } rows[] = {
        {"plain", "link lost", "\"link lost\""},
        {"empty", "", "\"\""},
        {"comma", "a, b", "\"a, b\""},
        {"quotes doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"LF", "one\ntwo", "\"one two\""},
        {"CR LF is one break", "one\r\ntwo", "\"one two\""},
        {"lone CR", "one\rtwo", "\"one two\""},
        {"each break a blank", "one\n\ntwo\n", "\"one  two \""},
        {"other controls", std::string("a\tb\0c\x1b", 6), "\"a b c \""},
        {"Unicode line separator",
         "a\xE2\x80\xA8"
         "b",
         "\"a b\""},
        {"UTF-8 kept",
         "20.0 \xC2\xB0"
         "C",
         "\"20.0 \xC2\xB0"
         "C\""},
        {"not UTF-8",
         "a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(QuotedField(row.Text), row.Quoted);
    }
}

// The locale object has to stay alive through every format call here. A decimal comma would split
// one number over two cells and shift the columns after it.
TEST(CsvLine, ALineUnderACommaLocaleStillUsesPoints) {
    const test::CommaLocale comma;
    LogRecord reading;
    reading.TimeMs = *ParseLogTime("2026-12-14T09:30:07.412Z");
    reading.ElapsedMs = 12'345;
    reading.Channel1 = 21.5;
    reading.SetPoint = -12.3;
    EXPECT_EQ(FormatLogLine(reading), "2026-12-14T09:30:07.412Z,12.345,21.5,,-12.3,\n");

    LogRecord event = reading;
    event.Channel1.reset();
    event.SetPoint.reset();
    event.Event = "shown: \"x\"";
    // An event row leaves its reading cells empty but keeps their commas, so the event stays in
    // the sixth column.
    EXPECT_EQ(FormatLogLine(event), "2026-12-14T09:30:07.412Z,12.345,,,,\"shown: \"\"x\"\"\"\n");
    EXPECT_EQ(LogHeaderLine(), "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n");
}

} // namespace
} // namespace kelvora
