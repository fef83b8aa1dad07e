#pragma once

#include "remote/protocol/scpi_error.h"

#include <string>

namespace kelvora {

// The answer to one request: a reply line, an error, or the word that the
// reply comes later (a set point, once it has been sent).
struct ControlReply {
    enum class Kind { Line, Error, Later };
    Kind Is = Kind::Line;
    std::string Line;
    ScpiError Error;

    static ControlReply Text(std::string line) { return {Kind::Line, std::move(line), {}}; }
    static ControlReply Failed(ScpiError error) { return {Kind::Error, {}, std::move(error)}; }
    static ControlReply Later() { return {Kind::Later, {}, {}}; }
};

} // namespace kelvora
