#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The standard SCPI error codes the control protocol uses.
namespace scpi {
inline constexpr int NoError = 0;
inline constexpr int InvalidCharacter = -101;
inline constexpr int SyntaxError = -102;
inline constexpr int DataTypeError = -104;
inline constexpr int ParameterNotAllowed = -108;
inline constexpr int MissingParameter = -109;
inline constexpr int UndefinedHeader = -113;
inline constexpr int HeaderSuffixOutOfRange = -114;
inline constexpr int InvalidSuffix = -131;
inline constexpr int SuffixNotAllowed = -138;
inline constexpr int InvalidBlockData = -161;
inline constexpr int BlockDataNotAllowed = -168;
inline constexpr int ExecutionError = -200;
inline constexpr int SettingsConflict = -221;
inline constexpr int DataOutOfRange = -222;
inline constexpr int TooMuchData = -223;
inline constexpr int IllegalParameterValue = -224;
inline constexpr int DataStale = -230;
inline constexpr int HardwareError = -240;
inline constexpr int HardwareMissing = -241;
inline constexpr int DeviceSpecificError = -300;
inline constexpr int QueueOverflow = -350;
inline constexpr int InputBufferOverrun = -363;
} // namespace scpi

// An error as SCPI reports it: the code and "<description>;<detail>".
struct ScpiError {
    int Code = scpi::NoError;
    std::string Text = "No error";
    bool operator==(const ScpiError&) const = default;
};

// The error with the code's standard description and, when not empty, the
// detail after a ";" (made printable and cut to a bounded length).
ScpiError MakeScpiError(int code, std::string_view detail = {});

// `-113,"Undefined header;FOO"`: the error as SYST:ERR? gives it, quotes in
// the text doubled.
std::string ScpiErrorEntry(const ScpiError& error);

// The error in an entry as ScpiErrorEntry writes it, or nothing when `text`
// is not one.
std::optional<ScpiError> ParseScpiErrorEntry(std::string_view text);

// What an error says after its standard description (the whole text when it
// has no ";").
std::string ScpiErrorDetail(const ScpiError& error);

} // namespace kelvora
