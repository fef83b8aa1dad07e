/*
 * Builds the error texts a client reads and turns such an entry back into an error. MakeScpiError
 * joins the fixed description of a code to a cleaned, bounded detail with a ";". ScpiErrorEntry
 * then quotes that text behind the code, and ParseScpiErrorEntry undoes this strictly, so an entry
 * written here reads back as an equal error. The functions share no state.
 */
#include "remote/protocol/scpi_error.h"

#include "remote/protocol/utf8_text.h"

#include <charconv>

namespace kelvora {

namespace {

// Long enough for any sentence of the run, short enough to keep an entry
// well under a client's line limit.
constexpr std::size_t MaxDetailBytes = 200;

// A code not listed gives "Error", so the result is never null and can always start a string.
const char* Description(int code) {
    switch (code) {
    case scpi::NoError:
        return "No error";
    case scpi::InvalidCharacter:
        return "Invalid character";
    case scpi::SyntaxError:
        return "Syntax error";
    case scpi::DataTypeError:
        return "Data type error";
    case scpi::ParameterNotAllowed:
        return "Parameter not allowed";
    case scpi::MissingParameter:
        return "Missing parameter";
    case scpi::UndefinedHeader:
        return "Undefined header";
    case scpi::HeaderSuffixOutOfRange:
        return "Header suffix out of range";
    case scpi::InvalidSuffix:
        return "Invalid suffix";
    case scpi::SuffixNotAllowed:
        return "Suffix not allowed";
    case scpi::InvalidBlockData:
        return "Invalid block data";
    case scpi::BlockDataNotAllowed:
        return "Block data not allowed";
    case scpi::ExecutionError:
        return "Execution error";
    case scpi::SettingsConflict:
        return "Settings conflict";
    case scpi::DataOutOfRange:
        return "Data out of range";
    case scpi::TooMuchData:
        return "Too much data";
    case scpi::IllegalParameterValue:
        return "Illegal parameter value";
    case scpi::DataStale:
        return "Data corrupt or stale";
    case scpi::HardwareError:
        return "Hardware error";
    case scpi::HardwareMissing:
        return "Hardware missing";
    case scpi::DeviceSpecificError:
        return "Device-specific error";
    case scpi::QueueOverflow:
        return "Queue overflow";
    case scpi::InputBufferOverrun:
        return "Input buffer overrun";
    default:
        return "Error";
    }
}

} // namespace

ScpiError MakeScpiError(int code, std::string_view detail) {
    std::string text = Description(code);
    // The cut comes last, so the limit holds for the cleaned text whatever its length was before.
    // It bounds the detail alone; the description is added on top.
    if (!detail.empty())
        text += ";" + CutUtf8(PrintableUtf8(detail), MaxDetailBytes);
    return {code, std::move(text)};
}

// Code -113 with the text a"b becomes -113,"a""b".
std::string ScpiErrorEntry(const ScpiError& error) {
    std::string entry = std::to_string(error.Code) + ",\"";
    for (const char c : error.Text) {
        if (c == '"')
            entry += '"';
        entry += c;
    }
    return entry + '"';
}

std::optional<ScpiError> ParseScpiErrorEntry(std::string_view line) {
    // from_chars takes no "+"; a code is 0 or negative.
    if (line.empty() || line.front() == '+')
        return std::nullopt;
    ScpiError error;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), error.Code);
    // Fails when no number stands at the start or when it does not fit an int.
    if (ec != std::errc())
        return std::nullopt;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    // The shortest valid rest is ,"" with three characters. Without the length check, the single
    // quote in ," would count as both the opening and the closing one.
    if (line.size() < 3 || line.substr(0, 2) != ",\"" || line.back() != '"')
        return std::nullopt;
    line = line.substr(2, line.size() - 3);
    // A new ScpiError starts with "No error", which must not stay in front of the parsed text.
    error.Text.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            // Only a doubled quote may stand inside the string.
            if (i + 1 >= line.size() || line[i + 1] != '"')
                return std::nullopt;
            ++i;
        }
        error.Text += line[i];
    }
    return error;
}

std::string ScpiErrorDetail(const ScpiError& error) {
    // No description contains a ";", so the first one ends it and later ones belong to the detail:
    // "Syntax error;a;b" gives "a;b".
    const std::size_t semicolon = error.Text.find(';');
    return semicolon == std::string::npos ? error.Text : error.Text.substr(semicolon + 1);
}

} // namespace kelvora
