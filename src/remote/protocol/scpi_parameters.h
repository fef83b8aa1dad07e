#pragma once

#include "remote/protocol/scpi_error.h"
#include "remote/protocol/scpi_message.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvora {

// The checks on a unit's parameters that the commands share.

// -109 for fewer than `least` parameters (saying what the header `needs`),
// -108 for more than `most`.
std::optional<ScpiError> CountError(const ScpiUnit& unit, std::size_t least, std::size_t most,
                                    std::string_view needs = {});

// A decimal number with no unit, or with C or CEL where `celsius`: -104 for
// a string, -224 for anything else that is no number, -138 or -131 for a
// unit. `what` names it in the error.
std::optional<ScpiError> NumberError(const ScpiParameter& parameter, std::string_view what,
                                     bool celsius);

// A boolean as SCPI writes it: ON, OFF, 1 or 0; else the error (-104 for a
// string, -138 for a unit, -224 for anything else).
struct ScpiBoolean {
    std::optional<bool> On;
    std::optional<ScpiError> Error;
};
ScpiBoolean BooleanParameter(const ScpiParameter& parameter, std::string_view what);

} // namespace kelvora
