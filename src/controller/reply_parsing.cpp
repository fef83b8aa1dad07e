#include "controller/reply_parsing.h"

#include "controller/text_conversion.h"

#include <algorithm>

namespace kelvora {

namespace {

// The reply's first `count` bytes, at most `limit`, with blanks for what was
// not delivered, so no byte of an earlier reply is ever read as this one's.
std::string DeliveredBytes(const std::uint8_t* bytes, std::uint32_t count, std::size_t limit) {
    std::string text(limit, ' ');
    std::copy_n(bytes, std::min<std::size_t>(count, limit), text.begin());
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

TemperatureReply ParseTemperatureReply(const std::uint8_t* bytes, std::uint32_t count) {
    const std::string reply = DeliveredBytes(bytes, count, 9);
    TemperatureReply result;
    // Byte 0: "X" for a valid reply. Byte 3: "?" open sensor, "-" negative,
    // else the value's first character. Bytes 3-7 (3-8 when negative): value text.
    result.SensorOpen = count > 3 && reply[3] == '?';
    const bool negative = reply[3] == '-';
    const std::uint32_t needed = negative ? 9 : 8;
    if (count < needed || reply[0] != 'X')
        return result;
    std::string text = reply.substr(3, negative ? 6 : 5);
    if (text.front() == '?' || LenientDecimal(text))
        result.ValueText = std::move(text);
    return result;
}

HexField ParseHexField(const std::string& text) {
    HexField field;
    std::int32_t value = 0;
    const bool valid =
        !text.empty() && text.size() <= 7 &&
        std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
    if (!valid) {
        field.Error = "'$" + text + "' is not a valid integer value";
        return field;
    }
    for (char c : text)
        value = value * 16 + HexDigit(c);
    field.Value = value;
    return field;
}

LimitReply ParseLimitReply(const std::uint8_t* bytes, std::uint32_t count, bool withSign) {
    LimitReply result;
    if (count < 9)
        return result;
    const std::string reply = DeliveredBytes(bytes, count, 9);
    // Byte 3: sign flag, "A" = negative. Bytes 5-8: magnitude in hex tenths.
    const HexField field = ParseHexField(reply.substr(5, 4));
    if (!field.Value) {
        result.Result = LimitReply::Outcome::BadHex;
        result.Error = field.Error;
        return result;
    }
    result.Result = LimitReply::Outcome::Read;
    result.Tenths = withSign && reply[3] == 'A' ? -*field.Value : *field.Value;
    return result;
}

} // namespace kelvora
