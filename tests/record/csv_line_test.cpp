// The pieces of a log line, and the line, in any locale.
#include "record/csv_line.h"
#include "record/support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvora {
namespace {

// A missing value, NaN and infinity all give an empty field, so no "nan" or "inf" gets into a
// number column. A value that rounds to zero loses its sign.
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
    const QDateTime utc(QDate(2026, 12, 14), QTime(9, 30, 7, 412), Qt::UTC);
    EXPECT_EQ(UtcTimeText(utc), "2026-12-14T09:30:07.412Z");
    // Another offset is turned into UTC, across midnight.
    const QDateTime east(QDate(2027, 1, 1), QTime(0, 5, 0, 3), Qt::OffsetFromUTC, 3600);
    // 00:05 at one hour east is 23:05 UTC the day before, so here even the year changes.
    EXPECT_EQ(UtcTimeText(east), "2026-12-31T23:05:00.003Z");
    // An invalid time gives an empty field.
    EXPECT_EQ(UtcTimeText(QDateTime()), "");

    EXPECT_EQ(ElapsedText(0), "0.000");
    EXPECT_EQ(ElapsedText(5), "0.005");
    EXPECT_EQ(ElapsedText(61'234), "61.234");
    // 864,000,000 ms: the seconds are written out in full, with no exponent or grouping.
    EXPECT_EQ(ElapsedText(10ull * 24 * 3600 * 1000), "864000.000"); // ten days
}

// The result is quoted even when empty and holds no line break, so one record stays one line. CR
// LF gives one blank but two LFs give two, and a byte that is not UTF-8 becomes U+FFFD.
TEST(CsvLine, QuotedFieldsStayOnOneLine) {
    const struct {
        const char* Name;
        // A std::string with its length given, as one row holds a zero byte that would end a plain
        // C string.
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

TEST(CsvLine, ALineUnderACommaLocaleStillUsesPoints) {
    const test::CommaLocale comma;
    CsvRecord reading;
    reading.Utc = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 7, 412), Qt::UTC);
    reading.ElapsedMs = 12'345;
    reading.Channel1 = 21.5;
    reading.SetPoint = -12.3;
    // Unset fields keep their commas: the gap after 21.5 is one, and the last comma stands before
    // an event that is absent, not a quoted empty one.
    EXPECT_EQ(CsvLine(reading), "2026-12-14T09:30:07.412Z,12.345,21.5,,-12.3,\n");

    CsvRecord event = reading;
    // Without readings an event line still has six fields, three of them empty between the elapsed
    // time and the text.
    event.Channel1.reset();
    event.SetPoint.reset();
    event.Event = "shown: \"x\"";
    EXPECT_EQ(CsvLine(event), "2026-12-14T09:30:07.412Z,12.345,,,,\"shown: \"\"x\"\"\"\n");
}

} // namespace
} // namespace kelvora
