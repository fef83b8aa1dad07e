#include "controller/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvora {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips the digits at `pos`; returns how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return pos - start;
}

// The power of ten of the first significant digit of an unsigned decimal
// number as checked by LenientDecimal ("0.05" gives -2, "12e3" gives 4).
long DecimalOrder(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    // strtol saturates a huge exponent; clamp further so the sum cannot overflow.
    long order =
        e == std::string_view::npos
            ? 0
            : std::clamp(std::strtol(std::string(number.substr(e + 1)).c_str(), nullptr, 10),
                         -1'000'000'000L, 1'000'000'000L);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return 0;
    order +=
        first < point ? static_cast<long>(point - first) - 1 : -static_cast<long>(first - point);
    return order;
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::optional<double> LenientDecimal(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    std::size_t end = text.size();
    while (end > pos && text[end - 1] == ' ')
        --end;
    const std::string_view number = text.substr(pos, end - pos);

    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-'))
        ++i;
    std::size_t digits = SkipDigits(number, i);
    if (i < number.size() && number[i] == '.') {
        ++i;
        digits += SkipDigits(number, i);
    }
    if (digits == 0)
        return std::nullopt;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        if (SkipDigits(number, i) == 0)
            return std::nullopt;
    }
    if (i != number.size())
        return std::nullopt;

    // from_chars takes no "+" and reads the rest exactly as checked above.
    const std::string_view unsigned_part =
        number.front() == '+' || number.front() == '-' ? number.substr(1) : number;
    double value = 0.0;
    const char* const first = unsigned_part.data();
    const auto result = std::from_chars(first, first + unsigned_part.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is no usable value.
        if (DecimalOrder(unsigned_part) > 0)
            return std::nullopt;
        value = 0.0;
    } else if (result.ec != std::errc() || result.ptr != first + unsigned_part.size() ||
               !std::isfinite(value)) {
        return std::nullopt;
    }
    return number.front() == '-' ? -value : value;
}

namespace {

// |value| in tenths, as decimal digits (at least two), rounded half away from
// zero from its 18-significant-digit form: the digits a one-decimal display
// shows. `value` is finite.
std::string RoundedTenthsDigits(double value) {
    // 18 significant digits D and exponent e: |value| = D * 10^(e - 17).
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
    std::string mantissa;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (IsDigit(*p))
            mantissa.push_back(*p);
    const int exponent = std::atoi(p + 1);

    // Tenths = D * 10^(e - 16), rounded half away from zero.
    std::string tenths;
    const int shift = exponent - 16;
    if (shift >= 0) {
        tenths = mantissa + std::string(static_cast<std::size_t>(shift), '0');
    } else if (-shift <= static_cast<int>(mantissa.size())) {
        const std::size_t keep = mantissa.size() - static_cast<std::size_t>(-shift);
        tenths = keep > 0 ? mantissa.substr(0, keep) : "0";
        if (mantissa[keep] >= '5')
            Increment(tenths);
    } else {
        tenths = "0";
    }
    tenths.erase(0, std::min(tenths.find_first_not_of('0'), tenths.size() - 1));
    if (tenths.size() < 2)
        tenths.insert(tenths.begin(), '0');
    return tenths;
}

} // namespace

std::string FormatFixed1(double value, std::string_view decimalSymbol) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const std::string tenths = RoundedTenthsDigits(value);
    std::string text = value < 0 && tenths != "00" ? "-" : "";
    text.append(tenths, 0, tenths.size() - 1);
    text.append(decimalSymbol);
    text.push_back(tenths.back());
    return text;
}

std::int64_t SetPointTenths(double value) {
    if (std::isnan(value))
        return 0;
    const std::string digits = std::isinf(value) ? std::string() : RoundedTenthsDigits(value);
    std::int64_t tenths = MaxSetPointTenths;
    if (!digits.empty() && digits.size() <= 16)
        tenths = std::min<std::int64_t>(std::stoll(digits), MaxSetPointTenths);
    return value < 0 ? -tenths : tenths;
}

std::string FormatTenths(std::int64_t tenths, std::string_view decimalSymbol) {
    const std::uint64_t magnitude =
        tenths < 0 ? 0 - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    text.append(decimalSymbol);
    text += std::to_string(magnitude % 10);
    return text;
}

std::string TemperatureDisplayText(double value, std::string_view decimalSymbol) {
    return FormatFixed1(value, decimalSymbol) + "\u00B0C";
}

std::optional<double> ParseSetPointText(std::string_view text, std::string_view decimalSymbol) {
    std::string normalised(text.substr(0, text.find('\0')));
    // Only one kind of point may appear: "25,3" in a comma locale, or "25.3".
    if (!decimalSymbol.empty() && decimalSymbol != "." &&
        normalised.find('.') == std::string::npos) {
        const std::size_t at = normalised.find(decimalSymbol);
        if (at != std::string::npos)
            normalised.replace(at, decimalSymbol.size(), ".");
    }
    return LenientDecimal(normalised);
}

std::string ReadingDisplayText(const Reading& reading, std::string_view decimalSymbol) {
    return reading.SensorOpen ? std::string("OPEN")
                              : TemperatureDisplayText(reading.Celsius, decimalSymbol);
}

} // namespace kelvora
