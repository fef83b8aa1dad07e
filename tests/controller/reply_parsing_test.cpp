/*
 * Checks the parsers for temperature replies, hex fields and limit replies on plain byte strings,
 * with no rig or port. The tables set the byte count apart from the bytes, because a reply must be
 * judged by what was delivered and not by what the buffer holds.
 */
#include "controller/reply_parsing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelvora {
namespace {

// The count is passed separately from the string's size, so a row can play a read that delivered
// less than the buffer contains.
TemperatureReply Temperature(const std::string& bytes, std::uint32_t count) {
    return ParseTemperatureReply(reinterpret_cast<const std::uint8_t*>(bytes.data()), count);
}

// The value starts after three bytes and has five characters, or six with a minus sign.
// "X01-012.5" cut to 8 bytes must therefore give nothing: taking "-012." would lose the last digit
// unnoticed. A leading blank is accepted, a trailing letter is not.
TEST(TemperatureReplyParsing, TakesOnlyWhatTheReadDelivered) {
    struct Row {
        std::string bytes;
        std::uint32_t count;
        bool open;
        std::optional<std::string> text;
    };
    const Row rows[] = {
        {"X01025.3\r", 9, false, "025.3"},
        {"X01-012.5", 9, false, "-012.5"},     // six characters when negative
        {"X01-012.5", 8, false, std::nullopt}, // the sixth character never came
        {"X01025.3", 8, false, "025.3"},
        {"X01025.", 7, false, std::nullopt}, // too short for its value
        {"X01?????", 8, true, "?????"},
        {"X01?", 4, true, std::nullopt},     // open, but nothing to store
        {"Y01?????", 8, true, std::nullopt}, // "?" counts even without "X"
        {"Y01025.3", 8, false, std::nullopt},
        {"X01 25.3", 8, false, " 25.3"},
        {"X0125.3x", 8, false, std::nullopt}, // not a number: not a reading
        {"X01--1.5", 8, false, std::nullopt},
        {"", 0, false, std::nullopt},
        {std::string("\0\0\0\0\0\0\0\0\0", 9), 9, false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes + " / " + std::to_string(row.count));
        const TemperatureReply reply = Temperature(row.bytes, row.count);
        EXPECT_EQ(reply.SensorOpen, row.open);
        EXPECT_EQ(reply.ValueText, row.text);
    }
}

TEST(TemperatureReplyParsing, IgnoresBytesBeyondTheCount) {
    // An earlier reply still in the buffer must not complete this one.
    const std::string buffer = "X01021.0\r";
    EXPECT_FALSE(Temperature(buffer, 3).ValueText.has_value());
    EXPECT_FALSE(Temperature(buffer, 0).SensorOpen);
}

// Blanks, signs and an "0x" prefix are refused, although common number parsers let some of them
// through. The error text quotes the field behind a "$", so the empty field reads '$'.
TEST(HexField, AcceptsHexDigitsOnly) {
    EXPECT_EQ(ParseHexField("07D0").Value, 2000);
    EXPECT_EQ(ParseHexField("ffff").Value, 65535);
    EXPECT_EQ(ParseHexField("0000").Value, 0);
    for (const char* bad : {"07D ", " 7D0", "-7D0", "+7D0", "12G4", "", "0x10"}) {
        SCOPED_TRACE(bad);
        const HexField field = ParseHexField(bad);
        EXPECT_FALSE(field.Value.has_value());
        EXPECT_EQ(field.Error, std::string("'$") + bad + "' is not a valid integer value");
    }
}

LimitReply Limit(const std::string& bytes, bool withSign) {
    return ParseLimitReply(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<std::uint32_t>(bytes.size()), withSign);
}

// A limit reply is nine bytes: three for the command, two for the sign form and four hex digits.
// "A0" makes 07CF, which is 1999, into -1999; "20" leaves 0064 at 100.
TEST(LimitReplyParsing, ReadsSignAndMagnitude) {
    EXPECT_EQ(Limit("R01A007D0", true).Tenths, -2000);
    EXPECT_EQ(Limit("R01A007D0", false).Tenths, 2000); // the upper limit ignores the sign
    EXPECT_EQ(Limit("R01200064", true).Tenths, 100);
    EXPECT_EQ(Limit("R01A007CF", true).Tenths, -1999);
    EXPECT_EQ(Limit("R01A007D0", true).Result, LimitReply::Outcome::Read);

    const LimitReply bad = Limit("R01A0 7D0", true);
    EXPECT_EQ(bad.Result, LimitReply::Outcome::BadHex);
    EXPECT_EQ(bad.Error, "'$ 7D0' is not a valid integer value");

    // Eight bytes are one short of a full reply and count as NoReply, not as BadHex.
    EXPECT_EQ(Limit("R01A007D", true).Result, LimitReply::Outcome::NoReply);
}

} // namespace
} // namespace kelvora
