/*
 * Judges the one-decimal formatter against a long printf expansion of the same double. Shape, sign
 * and symbol are checked first, because the later steps compare the bare digits. Zero and very
 * large values then leave early; for the others the expansion is cut to the tenth below, the tenth
 * above is derived from it, and the digits beyond decide between the two. A broken property ends
 * the process through Require, so there is no result to return.
 */
#include "support/fixed1_check.h"

#include "controller/text_conversion.h"
#include "support/require.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvora::fuzz {

namespace {

// "9.9" gives "10.0": one tenth more, on the digits as written.
std::string NextTenth(std::string text) {
    // Each 9 turns to 0 and carries to the left past the point, until a smaller digit takes the
    // one: "19.9" becomes "20.0".
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == '.')
            continue;
        if (*it != '9') {
            ++*it;
            return text;
        }
        *it = '0';
    }
    return "1" + text;
}

std::string Replaced(std::string text, const std::string& symbol) {
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, symbol);
    return text;
}

} // namespace

double RoundTripBound(double value) {
    // The second term grows with the value, as the spacing of doubles does; near zero the half
    // tenth is nearly all of the bound.
    return 0.05 * (1 + 4 * DBL_EPSILON) + 4 * DBL_EPSILON * std::fabs(value);
}

void CheckFormatFixed1(double value) {
    if (!std::isfinite(value))
        return;
    const std::string text = FormatFixed1(value, ".");
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", value);
    const std::string seen = std::string(number) + " -> \"" + text + "\"";

    const bool minus = !text.empty() && text.front() == '-';
    const std::string digits = minus ? text.substr(1) : text;
    const std::size_t point = digits.find('.');
    // The last condition refuses padding zeros: "0.5" has its point at 1 and passes, "05.0" does
    // not.
    bool shape = point != std::string::npos && point > 0 && point + 2 == digits.size() &&
                 (point == 1 || digits.front() != '0');
    for (std::size_t i = 0; i < digits.size(); ++i)
        shape = shape && (i == point || (digits[i] >= '0' && digits[i] <= '9'));
    Require(shape, "a one-decimal text is digits, a point and one digit", seen);
    Require(!(minus && digits == "0.0"), "zero is shown without a minus sign", seen);
    // A value such as -0.04 shows "0.0" and must then have no minus, so the digits enter the
    // condition as well as the sign.
    Require(minus == (value < 0 && digits != "0.0"), "the minus sign follows the value", seen);
    for (const std::string symbol : {",", "\xD9\xAB"})
        Require(FormatFixed1(value, symbol) == Replaced(text, symbol),
                "the decimal symbol only takes the point's place", seen);
    Require(TemperatureDisplayText(value, ".") == text + "\u00B0C",
            "a temperature is the one-decimal text and the degree sign", seen);

    // glibc prints the exact binary value; 1100 decimals hold every double's.
    char exact[1500];
    // The largest double has 309 integer digits, so with the point, 1100 decimals and the closing
    // zero byte the text needs 1411 bytes.
    std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(value));
    const std::string expansion(exact);
    const std::size_t dot = expansion.find('.');
    const std::string whole = expansion.substr(0, dot);
    const std::string fraction = expansion.substr(dot + 1);
    const std::size_t firstNonZero = fraction.find_first_not_of('0');
    if (whole == "0" && firstNonZero == std::string::npos) {
        Require(digits == "0.0", "zero is 0.0", seen);
        return;
    }
    // The power of ten of the first significant digit.
    const long order =
        whole != "0" ? static_cast<long>(whole.size()) - 1 : -static_cast<long>(firstNonZero) - 1;
    // From order 17 on there are at least 18 integer digits, which leaves none of the 18
    // significant digits for the tenths, so only the relative error is judged.
    if (order >= 17) {
        const double shown = std::strtod(text.c_str(), nullptr);
        Require(std::fabs(shown - value) <= std::fabs(value) * 1e-16,
                "a large value is shown to 18 significant digits", seen);
        return;
    }

    // The expansion is cut here, not rounded: 2.375 gives "2.3" below, "2.4" above and "75" with
    // zeros beyond, so "2.4" is expected.
    const std::string down = whole + "." + fraction.substr(0, 1);
    const std::string up = NextTenth(down);
    const std::string beyond = fraction.substr(1);
    // 0.25 is exact in binary and so a tie that must show 0.3, while 0.35 is stored slightly below
    // its written value and is none.
    const bool tie = beyond.front() == '5' && beyond.find_first_not_of('0', 1) == std::string::npos;
    const long double rest = std::strtold(("0." + beyond.substr(0, 40)).c_str(), nullptr);
    // The gap to the tie is scaled from tenths back to the value's own unit, so that it can be
    // compared with the window.
    const long double distance = std::fabs(rest - 0.5L) * 0.1L;
    // Rounding to 18 digits moves the value by half a unit of the 18th digit;
    // nearer than a whole unit to a tie, either tenth may be right.
    const long double window = std::pow(10.0L, static_cast<long double>(order - 17));
    if (tie)
        Require(digits == up, "a tie rounds away from zero", seen);
    else if (distance > window)
        Require(digits == (rest < 0.5L ? down : up), "the nearest tenth is shown", seen);
    else
        Require(digits == down || digits == up, "a near tie shows one of its tenths", seen);
}

} // namespace kelvora::fuzz
