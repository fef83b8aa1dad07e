#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// What one temperature reply says. Only the bytes the read delivered count;
// a reply too short to hold its value is no valid reply.
struct TemperatureReply {
    // Byte 3 is "?": the sensor is open (whatever byte 0 holds).
    bool SensorOpen = false;
    // The value text of a valid reply ("X" in byte 0): a number, or a text
    // beginning with "?" for an open sensor. Empty when the reply is not valid.
    std::optional<std::string> ValueText;
};
TemperatureReply ParseTemperatureReply(const std::uint8_t* bytes, std::uint32_t count);

// The four hex digits of a limit, as the module sends them.
struct HexField {
    std::optional<std::int32_t> Value;
    // "'$12G4' is not a valid integer value" when the field is not hex.
    std::string Error;
};
HexField ParseHexField(const std::string& text);

// What one limit reply says.
struct LimitReply {
    enum class Outcome { Read, NoReply, BadHex };
    Outcome Result = Outcome::NoReply;
    std::int32_t Tenths = 0;
    std::string Error;
};
// `withSign`: byte 3 "A" makes the value negative (the lower limit only).
LimitReply ParseLimitReply(const std::uint8_t* bytes, std::uint32_t count, bool withSign);

} // namespace kelvora
