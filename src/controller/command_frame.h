#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvora {

inline constexpr char Channel1 = '*';
inline constexpr char Channel2 = '#';
inline constexpr char CarriageReturn = '\r';

// A five-byte command: channel, command letter and two digits, carriage return
// ("*X01\r", "*R02\r", "#Z02\r").
std::string CommandFrame(char channel, std::string_view command);

// The two parameters a set point becomes on the given model, in tenths.
struct SetPointParameters {
    std::int64_t P01 = 0;
    std::int64_t P02 = 0;
};
// From the set point in whole tenths, in integer arithmetic, so that what
// goes out is exactly the value shown (24.9 gives 249, not 248).
SetPointParameters ComputeSetPointParameters(std::int64_t tenths, bool heatCool);

// An eleven-byte set-point frame for channel 1: "*P01", the sign form ("A0"
// when the set point is negative, else "20"), four upper-case hex digits of
// the magnitude (the first four when it has more), carriage return.
std::string SetPointFrame(int parameter, bool negative, std::int64_t tenths);

} // namespace kelvora
