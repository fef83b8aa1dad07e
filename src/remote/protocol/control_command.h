#pragma once

#include "remote/protocol/scpi_error.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// What a request line asks for.
enum class CommandKind {
    // *IDN?
    Identify,
    // MEASure:TEMPerature? [1|2]
    ReadTemperature,
    // SOURce:TEMPerature <value>
    SetTemperature,
    // SOURce:TEMPerature?
    SetPointQuery,
    // SOURce:TEMPerature:LIMit?
    LimitsQuery,
    // STATus?
    StateQuery,
    // SYSTem:ERRor[:NEXT]?
    NextError,
    // SYSTem:WATCH
    Watch,
    // ALARm?
    AlarmQuery,
    // PROGram:RUN <file>
    ProgramRun,
    // PROGram:STOP
    ProgramStop,
    // PROGram:STATus?
    ProgramStatusQuery,
};

struct ControlCommand {
    CommandKind Kind = CommandKind::Identify;
    // ReadTemperature's channel: 1 or 2.
    int Channel = 1;
    // SetTemperature's value (or ProgramRun's file) as the client wrote it,
    // blanks around it removed.
    std::string Value;
    bool operator==(const ControlCommand&) const = default;
};

// A request line (without its line end) recognised: a command, an error to
// reply with, or nothing at all (an empty line, which gets no reply).
struct ControlRequest {
    std::optional<ControlCommand> Command;
    std::optional<ScpiError> Error;
    bool Empty() const { return !Command && !Error; }
};

// Headers are case-insensitive and take SCPI's short or long form of each
// keyword (MEAS or MEASURE), with an optional leading ":"; the parameter
// follows after blanks (spaces or tabs).
ControlRequest ParseControlLine(std::string_view line);

} // namespace kelvora
