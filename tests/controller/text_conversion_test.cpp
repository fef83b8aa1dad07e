/*
 * Pins down how typed text becomes a number and how a number becomes display text. The tables name
 * the current row with SCOPED_TRACE, so a failure tells which input broke and the remaining rows
 * still run. The decimal symbol is an argument of the formatting and set-point calls, so point and
 * comma are both checked without changing a locale.
 */
#include "controller/text_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kelvora {
namespace {

TEST(LenientDecimal, ReadsWholeNumbersAndRejectsEverythingElse) {
    struct Row {
        // A std::string, not a char pointer, so that one row can hold bytes beyond a zero byte:
        // its 8 counts four for 12.5, the zero and three for xyz.
        std::string text;
        // Empty means the text is refused, which is not the same as 0.0: 1e999 gives nothing,
        // 1e-999 gives zero.
        std::optional<double> expected;
    };
    const Row rows[] = {
        {"25.3", 25.3},
        {"025.3", 25.3},
        {"-012.5", -12.5},
        {"-012.", -12.0},
        {"+7", 7.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"   20.0", 20.0},                   // leading blanks
        {"20.0 ", 20.0},                     // a trailing blank is not glued into 200
        {std::string("12.5\0xyz", 8), 12.5}, // the text ends at a zero byte
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1.5x", std::nullopt}, // not 15
        {"-1.5x", std::nullopt},
        {"25.3 x", std::nullopt}, // not 253
        {"25,5", std::nullopt},   // "." is the only point
        {"20.0 5", std::nullopt},
        {"\t20", std::nullopt}, // tabs are not blanks
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"--1", std::nullopt},
        {"?25.3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1A", std::nullopt},
        {"1e999", std::nullopt}, // too large to be a value
        {"9e999", std::nullopt},
        {"1e-999", 0.0}, // too small is zero
        {"0.000e99999999999999999999", 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("text: \"" + row.text + "\"");
        // The doubles are compared exactly, so a parser whose result is one bit off the literal
        // 25.3 fails here.
        EXPECT_EQ(LenientDecimal(row.text), row.expected);
    }
}

// 25.25 and 0.25 are exact in binary, so they are true ties and move away from zero. The double
// for 0.15 is about 0.149999999999999994, which eighteen digits still show as below the tie; cut
// to fifteen digits first, it would become 0.2.
TEST(FormatFixed1, RoundsHalfAwayFromZeroFromEighteenDigits) {
    struct Row {
        double value;
        const char* dot;
        const char* comma;
    };
    const Row rows[] = {
        {25.25, "25.3", "25,3"},
        {-0.05, "-0.1", "-0,1"},
        {0.25, "0.3", "0,3"},  // printf would give 0.2 (ties to even)
        {0.15, "0.1", "0,1"},  // the double lies below 0.15
        {-0.04, "0.0", "0,0"}, // rounds to zero: no minus sign
        {-0.0, "0.0", "0,0"},
        {0.0, "0.0", "0,0"},
        {-100.0, "-100.0", "-100,0"},
        {999.0, "999.0", "999,0"},
        {9.96, "10.0", "10,0"},
        {-12.5, "-12.5", "-12,5"},
        {24.9, "24.9", "24,9"},
        {6553.5, "6553.5", "6553,5"},
        {1e20, "100000000000000000000.0", "100000000000000000000,0"},
        {1e-300, "0.0", "0,0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dot);
        EXPECT_EQ(FormatFixed1(row.value, "."), row.dot);
        EXPECT_EQ(FormatFixed1(row.value, ","), row.comma);
    }
}

TEST(TemperatureDisplayText, AddsTheDegreeUnit) {
    EXPECT_EQ(TemperatureDisplayText(25.25, "."), "25.3\u00B0C");
    EXPECT_EQ(TemperatureDisplayText(-12.5, ","), "-12,5\u00B0C");
}

TEST(ParseSetPointText, TakesThePointOrTheUsersSymbol) {
    struct Row {
        const char* text;
        const char* symbol;
        std::optional<double> expected;
    };
    const Row rows[] = {
        {"25.3", ".", 25.3},
        {" 25.3 ", ".", 25.3},
        {"25,3", ",", 25.3}, // what the window writes in a comma locale reads back
        {"25.3", ",", 25.3},
        {"25,3", ".", std::nullopt},
        {"1,000.5", ",", std::nullopt},
        {"", ".", std::nullopt},
        {"abc", ".", std::nullopt},
        {"1.5x", ".", std::nullopt},
        {"20.0 5", ".", std::nullopt},
        {"-1.5x", ".", std::nullopt},
        {"1e999", ".", std::nullopt},
        {"-7.5", ",", -7.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " with " + row.symbol);
        EXPECT_EQ(ParseSetPointText(row.text, row.symbol), row.expected);
    }
}

} // namespace
} // namespace kelvora
