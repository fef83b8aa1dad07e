#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvora {

// SCPI's not-a-number: what a query gives where it has no number.
inline constexpr char ScpiNotANumber[] = "9.91E+37";

// Numbers in response data, always with "." whatever the locale.
// 25.0, -0.5: one decimal, rounded half away from zero, no "-0.0".
std::string ScpiOneDecimal(double value);
// A whole number of tenths with one decimal: 250 gives 25.0.
std::string ScpiTenths(std::int64_t tenths);
// The shortest text that reads back as the same double: 0.25, 60.
std::string ScpiShortest(double value);
// String response data: the text made printable, in double quotes, a quote
// inside doubled: "my ""best"" ramp.json".
std::string ScpiString(std::string_view text);

} // namespace kelvora
