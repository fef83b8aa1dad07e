#include "mqtt/set_point_payload.h"

#include <cstdio>

namespace kelvora {

std::optional<std::string> SetPointPayloadProblem(std::string_view payload) {
    if (payload.empty())
        return "The set point payload is empty: send a number such as 21.5.";
    if (payload.size() > MaxSetPointPayload)
        return "The set point payload is " + std::to_string(payload.size()) +
               " bytes long; at most " + std::to_string(MaxSetPointPayload) + " are accepted.";
    for (std::size_t i = 0; i < payload.size(); ++i) {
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
