/*
 * Checks the parameters of a parsed unit and words the errors for them. CountError looks at how
 * many there are and belongs before the other two, which need a parameter that exists. NumberError
 * and BooleanParameter then judge one parameter by the Kind the parser gave it. Nothing is changed
 * or stored: the outcome is in the return value alone, where an empty error means that the check
 * passed.
 */
#include "remote/protocol/scpi_parameters.h"

#include "remote/protocol/scpi_headers.h"
#include "remote/protocol/utf8_text.h"

#include <string>

namespace kelvora {

namespace {

using Kind = ScpiParameter::Kind;

} // namespace

std::optional<ScpiError> CountError(const ScpiUnit& unit, std::size_t least, std::size_t most,
                                    std::string_view needs) {
    // The header is the client's text and may be long, so it is cut before it goes into a message.
    const std::string header = CutUtf8(unit.Header, EchoBytes);
    // With `least` 0 this can't be true, so `needs` may then stay empty. With least 1 and most 2,
    // no parameters give the first error and three give the second.
    if (unit.Parameters.size() < least)
        return MakeScpiError(scpi::MissingParameter, header + " needs " + std::string(needs));
    if (unit.Parameters.size() > most)
        return MakeScpiError(
            scpi::ParameterNotAllowed,
            header + (most == 0 ? " takes none" : " takes " + std::to_string(most) + " at most"));
    return std::nullopt;
}

// Checks the form, not the size: 1E999 passes with its infinite Value, so a range has to be
// checked separately. A word such as MIN is refused, so a command that takes one must handle it
// before calling this.
std::optional<ScpiError> NumberError(const ScpiParameter& parameter, std::string_view what,
                                     bool celsius) {
    if (parameter.Is == Kind::String)
        return MakeScpiError(scpi::DataTypeError, std::string(what) + " is a number, not a string");
    // Words, blocks and other text end here. For a block, Written is only its header, so the
    // message does not repeat its bytes.
    if (parameter.Is != Kind::Number)
        return MakeScpiError(scpi::IllegalParameterValue, std::string(what) + " " +
                                                              Echo(parameter.Written) +
                                                              " is not a number");
    if (parameter.Unit.empty())
        return std::nullopt;
    if (!celsius)
        return MakeScpiError(scpi::SuffixNotAllowed,
                             Echo(parameter.Unit) + " after " + std::string(what));
    if (!SameUpper("C", parameter.Unit) && !SameUpper("CEL", parameter.Unit))
        return MakeScpiError(scpi::InvalidSuffix, Echo(parameter.Unit) + " (C or CEL)");
    return std::nullopt;
}

// Exactly one of On and Error is set. On holding false still counts as set, so test whether it has
// a value before reading which.
ScpiBoolean BooleanParameter(const ScpiParameter& parameter, std::string_view what) {
    const auto illegal = [&] {
        return ScpiBoolean{std::nullopt,
                           MakeScpiError(scpi::IllegalParameterValue,
                                         std::string(what) + " " + Echo(parameter.Written) +
                                             " is not ON, OFF, 1 or 0")};
    };
    switch (parameter.Is) {
    case Kind::Word:
        if (SameUpper("ON", parameter.Written))
            return {true, std::nullopt};
        if (SameUpper("OFF", parameter.Written))
            return {false, std::nullopt};
        return illegal();
    case Kind::Number:
        if (!parameter.Unit.empty())
            return {std::nullopt,
                    MakeScpiError(scpi::SuffixNotAllowed,
                                  Echo(parameter.Unit) + " after " + std::string(what))};
        // Compares the value, not the text, so 1.0 and 1E0 are on as well, and -0 is off. 2 is
        // neither and is refused.
        if (parameter.Value == 1)
            return {true, std::nullopt};
        if (parameter.Value == 0)
            return {false, std::nullopt};
        return illegal();
    case Kind::String:
        return {std::nullopt, MakeScpiError(scpi::DataTypeError,
                                            std::string(what) + " is ON or OFF, not a string")};
    case Kind::Block:
        return {std::nullopt, MakeScpiError(scpi::BlockDataNotAllowed,
                                            std::string(what) + " is ON or OFF, not a block")};
    case Kind::Other:
        break;
    }
    return illegal();
}

} // namespace kelvora
