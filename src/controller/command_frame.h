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

// Degrees to tenths: the product with 10 in 64-bit-mantissa precision,
// truncated toward zero (5.3 gives 52, 24.9 gives 248). `offset` is added in
// the same precision first. Saturates far outside the int64 range.
std::int64_t Tenths(double degrees, long double offset = 0.0L);

// The two parameters a set point becomes on the given model, in tenths.
struct SetPointParameters {
    std::int64_t P01 = 0;
    std::int64_t P02 = 0;
};
SetPointParameters ComputeSetPointParameters(double x, bool heatCool);

// An eleven-byte set-point frame for channel 1: "*P01", the sign form ("A0"
// when the set point is negative, else "20"), four upper-case hex digits of
// the magnitude (the first four when it has more), carriage return.
std::string SetPointFrame(int parameter, bool negative, std::int64_t tenths);

} // namespace kelvora
