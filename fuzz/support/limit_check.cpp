/*
 * Reads a limit reply again from its raw bytes and compares the outcome with the parsed one. The
 * steps go from length to hex field to value, and a short or malformed reply ends the check at its
 * own step, so the later steps can index the bytes and convert the field without further tests.
 */
#include "support/limit_check.h"

#include "support/require.h"

#include <charconv>

namespace kelvora::fuzz {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

void CheckLimitReply(const std::string& delivered, bool withSign, const LimitReply& reply) {
    const std::string seen = "reply \"" + Escaped(delivered) + "\"";
    if (delivered.size() < 9) {
        Require(reply.Result == LimitReply::Outcome::NoReply, "a short limit reply is no reply",
                seen);
        return;
    }
    const std::string field = delivered.substr(5, 4);
    bool hex = true;
    for (const char c : field)
        hex = hex && IsHexDigit(c);
    if (!hex) {
        Require(reply.Result == LimitReply::Outcome::BadHex,
                "a limit field that is not hex is malformed", seen);
        Require(reply.Error == "'$" + field + "' is not a valid integer value",
                "the malformed-field message names the four bytes", seen + " -> " + reply.Error);
        return;
    }
    int magnitude = 0;
    // Four checked hex digits reach at most 65535, so the conversion can neither fail nor overflow
    // an int.
    std::from_chars(field.data(), field.data() + field.size(), magnitude, 16);
    // A field of "00FA" is 250, or -250 when byte 3 is "A" and the caller asked for the sign.
    const int expected = withSign && delivered[3] == 'A' ? -magnitude : magnitude;
    Require(reply.Result == LimitReply::Outcome::Read, "four hex digits are a limit", seen);
    Require(reply.Tenths == expected, "the limit is the field's value with the sign flag",
            seen + " -> " + std::to_string(reply.Tenths));
    Require(reply.Tenths >= -0xFFFF && reply.Tenths <= 0xFFFF, "a limit stays within four digits",
            seen);
}

} // namespace kelvora::fuzz
