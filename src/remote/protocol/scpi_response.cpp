/*
 * Formats numbers and strings for response lines. A number that is not finite becomes
 * ScpiNotANumber, so the client still gets something it can read as a number. ScpiOneDecimal
 * rounds to whole tenths and hands them to ScpiTenths for the text.
 */
#include "remote/protocol/scpi_response.h"

#include "controller/text_conversion.h"
#include "remote/protocol/utf8_text.h"

#include <charconv>
#include <cmath>

namespace kelvora {

std::string ScpiOneDecimal(double value) {
    if (!std::isfinite(value))
        return ScpiNotANumber;
    // From the shortest decimal form, so 25.25 gives 25.3 as it is written.
    char digits[64];
    // The fixed format matters: the code below splits the text at its point and could not read an
    // exponent.
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (error != std::errc())
        return ScpiNotANumber;
    const std::string text(digits, end);
    const bool negative = text.front() == '-';
    const std::size_t point = text.find('.');
    // Without a point, as for 25, the count is still far larger than the text, so substr takes all
    // of it.
    const std::string whole = text.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Tenths from the digits: the whole part, the first decimal, and a carry
    // when the second decimal is 5 or more.
    std::int64_t tenths = 0;
    for (const char c : whole) {
        if (tenths > INT64_MAX / 10 - 10)
            return ScpiNotANumber;
        tenths = tenths * 10 + (c - '0');
    }
    tenths = tenths * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
    // 0.96 has 9 tenths and a second decimal of 6, which makes 10 tenths and so 1.0.
    if (fraction.size() > 1 && fraction[1] >= '5')
        ++tenths;
    // The sign returns only after rounding, so -0.25 becomes -3 tenths, and -0.04 becomes 0
    // without a sign.
    return ScpiTenths(negative ? -tenths : tenths);
}

std::string ScpiTenths(std::int64_t tenths) {
    return FormatTenths(tenths, ".");
}

std::string ScpiShortest(double value) {
    if (!std::isfinite(value))
        return ScpiNotANumber;
    char digits[64];
    // Without a format, to_chars picks the shorter notation, so a large value such as 1e+30 comes
    // with an exponent.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() ? std::string(digits, end) : std::string(ScpiNotANumber);
}

std::string ScpiString(std::string_view text) {
    std::string quoted = "\"";
    // Going byte by byte is enough: in UTF-8 a quote's byte never occurs inside a longer
    // character.
    for (const char c : PrintableUtf8(text)) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace kelvora
