#include "controller/text_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

// The display's rounding written out on digit strings, as the reference: the
// digits of printf's 18-significant-digit form, shifted to tenths and cut,
// one added where the first digit cut is 5 or more. At least two digits.
std::string ReferenceTenthsDigits(double value) {
    char form[40];
    std::snprintf(form, sizeof form, "%.17e", std::fabs(value));
    const std::string digits = form[0] + std::string(form + 2, 17);
    const int shift = std::atoi(form + 20) - 16;
    std::string tenths = "0";
    if (shift >= 0) {
        tenths = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else if (-shift <= 18) {
        const std::size_t keep = digits.size() - static_cast<std::size_t>(-shift);
        tenths = "0" + digits.substr(0, keep);
        if (digits[keep] >= '5') {
            std::size_t i = tenths.size();
            while (tenths[i - 1] == '9')
                tenths[--i] = '0';
            ++tenths[i - 1];
        }
    }
    tenths.erase(0, std::min(tenths.find_first_not_of('0'), tenths.size() - 1));
    return tenths.size() < 2 ? "0" + tenths : tenths;
}

TEST(FormatFixed1, ShowsWhatTheDigitStringReferenceShowsAndSetPointTenthsTakesIt) {
    std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
    // Every hundredth an operator or a module may give, and both neighbours
    // of each half tenth, where the rounding turns.
    for (int i = -200'000; i <= 200'000; ++i) {
        values.push_back(i / 100.0);
        const double half = (i + 0.5) / 10;
        values.push_back(std::nextafter(half, -INFINITY));
        values.push_back(std::nextafter(half, INFINITY));
    }
    // Around every power of ten, where the digits and the exponent carry,
    // and exact binary fractions whose expansion ends in a 5 at the 19th
    // digit or near it (printf's and the program's ties to even must agree).
    for (int power = -30; power <= 300; ++power) {
        const double p = std::pow(10.0, power);
        for (const double v :
             {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 0.05 * p, 0.95 * p, 9.5 * p})
            values.insert(values.end(), {v, -v});
    }
    for (int exponent = 10; exponent <= 80; ++exponent)
        for (int odd = 1; odd < 400; odd += 2)
            values.push_back(std::ldexp(odd, -exponent) * 1e6);
    // Any bit pattern, so every exponent of a double.
    std::mt19937_64 random(20240229);
    for (int i = 0; i < 200'000; ++i) {
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
    }

    for (const double value : values) {
        const std::string digits = ReferenceTenthsDigits(value);
        const bool minus = value < 0 && digits != "00";
        const std::string text =
            (minus ? "-" : "") + digits.substr(0, digits.size() - 1) + "." + digits.back();
        const std::int64_t tenths =
            digits.size() > 16 ? MaxSetPointTenths
                               : std::min<std::int64_t>(std::stoll(digits), MaxSetPointTenths);
        ASSERT_EQ(FormatFixed1(value, "."), text) << std::hexfloat << value;
        ASSERT_EQ(SetPointTenths(value), value < 0 ? -tenths : tenths) << std::hexfloat << value;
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
