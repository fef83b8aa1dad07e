#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The longest set-point payload taken from the broker: a set point is a few
// characters ("-12.5", "21"); anything longer is no set point.
inline constexpr std::size_t MaxSetPointPayload = 32;

// The payload without one line end (LF or CR LF) after it, as `echo` and
// `mosquitto_pub -l` send a line.
std::string_view WithoutLineEnd(std::string_view payload);

// What is wrong with a payload on setpoint/set before it is read as a
// number: empty, too long, or holding a byte that is not printable ASCII
// (a control byte, a zero byte, UTF-8). Nothing when it may go on to be read
// as every entry reads a set point (controller/text_conversion.h), which
// judges the number itself.
std::optional<std::string> SetPointPayloadProblem(std::string_view payload);

} // namespace kelvora
