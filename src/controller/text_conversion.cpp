#include "controller/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// |value| in tenths, rounded half away from zero from its 18-significant-digit
// form: Digits × 10^Zeros, the digits a one-decimal display shows. Zeros is 0
// below 10^17 degrees. `value` is finite.
struct RoundedTenths {
    std::uint64_t Digits = 0;
    int Zeros = 0;
};

RoundedTenths RoundedTenthsOf(double value) {
    // "d.ddddddddddddddddde±x": 18 significant digits D and exponent e, so
    // |value| = D × 10^(e - 17) and its tenths are D × 10^(e - 16).
    char text[32];
    const char* const end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 17)
            .ptr;
    std::uint64_t lead = 0, rest = 0;
    int exponent = 0;
    std::from_chars(text, text + 1, lead);
    std::from_chars(text + 2, text + 19, rest);
    std::from_chars(text + (text[20] == '+' ? 21 : 20), end, exponent);
    const std::uint64_t digits = lead * 100'000'000'000'000'000 + rest;

    const int shift = exponent - 16;
    if (shift >= 0)
        return {digits, shift};
    if (shift < -18)
        return {};
    std::uint64_t unit = 1;
    for (int i = 0; i < -shift; ++i)
        unit *= 10;
    return {digits / unit + (digits % unit >= unit / 2 ? 1 : 0), 0};
}

} // namespace

std::string FormatFixed1(double value, std::string_view decimalSymbol) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    const RoundedTenths tenths = RoundedTenthsOf(value);
    if (tenths.Zeros == 0) {
        const auto magnitude = static_cast<std::int64_t>(tenths.Digits);
        return FormatTenths(value < 0 ? -magnitude : magnitude, decimalSymbol);
    }
    // From 10^17 degrees on: the digits, Zeros - 1 more zeros and a tenth of 0.
    return (value < 0 ? "-" : "") + std::to_string(tenths.Digits) +
           std::string(static_cast<std::size_t>(tenths.Zeros - 1), '0') +
           std::string(decimalSymbol) + "0";
}

std::int64_t SetPointTenths(double value) {
    if (std::isnan(value))
        return 0;
    std::int64_t magnitude = MaxSetPointTenths;
    if (std::isfinite(value)) {
        const RoundedTenths tenths = RoundedTenthsOf(value);
        if (tenths.Zeros == 0)
            magnitude = static_cast<std::int64_t>(
                std::min<std::uint64_t>(tenths.Digits, MaxSetPointTenths));
    }
    return value < 0 ? -magnitude : magnitude;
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

std::string SetPointInput::Refusal(std::string_view shown) const {
    if (Problem == Fault::None)
        return {};
    return std::string(shown) + (Problem == Fault::NotANumber
                                     ? " is not a valid set point"
                                     : " is out of range: a set point is from -6553.5 to 6553.5 \u00B0C");
}

SetPointInput SetPointFromValue(std::optional<double> celsius) {
    if (!celsius)
        return {std::nullopt, SetPointInput::Fault::NotANumber};
    // NaN too is out (no text reads as one).
    if (!(std::fabs(*celsius) <= MostSetPointCelsius))
        return {std::nullopt, SetPointInput::Fault::OutOfRange};
    return {SetPointTenths(*celsius), SetPointInput::Fault::None};
}

SetPointInput ReadSetPoint(std::string_view text, std::string_view decimalSymbol) {
    return SetPointFromValue(ParseSetPointText(text, decimalSymbol));
}

} // namespace kelvora
