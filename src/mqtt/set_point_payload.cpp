/*
 * Screens a raw set-point payload before it is read as a number, returning the first problem found
 * as a sentence. WithoutLineEnd has to run first, because the check refuses a line feed like any
 * other control byte.
 */
#include "mqtt/set_point_payload.h"

#include <cstdio>

namespace kelvora {

std::string_view WithoutLineEnd(std::string_view payload) {
    // The longer ending is tried first: the test for a line feed alone would match it too and
    // leave the CR behind.
    if (payload.ends_with("\r\n"))
        payload.remove_suffix(2);
    else if (payload.ends_with('\n'))
        payload.remove_suffix(1);
    return payload;
}

std::optional<std::string> SetPointPayloadProblem(std::string_view payload) {
    if (payload.empty())
        return "The set point payload is empty: send a number such as 21.5.";
    if (payload.size() > MaxSetPointPayload)
        return "The set point payload is " + std::to_string(payload.size()) +
               " bytes long; at most " + std::to_string(MaxSetPointPayload) + " are accepted.";
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative; as unsigned it is
        // 195, above 0x7E, and prints as two hex digits.
        const auto byte = static_cast<unsigned char>(payload[i]);
        if (byte < 0x20 || byte > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return std::string("The set point payload holds a byte that is not printable text (") +
                   hex + " at position " + std::to_string(i + 1) + ").";
        }
    }
    return std::nullopt;
}

} // namespace kelvora
