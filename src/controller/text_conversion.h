#pragma once

#include "controller/reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// Decimal text to a number: blanks (spaces) around it, an optional sign,
// digits with an optional "." and fraction, an optional exponent. "." is the
// only decimal point and the text ends at a zero byte. A text that is not
// wholly such a number, or whose value is not finite, yields nothing.
std::optional<double> LenientDecimal(std::string_view text);

// The value with one decimal, rounded half away from zero from its
// 18-significant-digit form (25.25 gives "25.3"), with no minus sign when it
// rounds to zero, and `decimalSymbol` as the separator.
std::string FormatFixed1(double value, std::string_view decimalSymbol);

// The set point a value stands for, in whole tenths of a degree: exactly
// what FormatFixed1 shows (24.9 gives 249, 31.25 gives 313, -0.05 gives -1).
// Saturates at MaxSetPointTenths, far beyond any module's range; NaN gives 0.
inline constexpr std::int64_t MaxSetPointTenths = 1'000'000'000'000'000;
std::int64_t SetPointTenths(double value);

// Whole tenths as text with one decimal ("24.9", "-0.1").
std::string FormatTenths(std::int64_t tenths, std::string_view decimalSymbol);

// The display text of a temperature: FormatFixed1 and "°C".
std::string TemperatureDisplayText(double value, std::string_view decimalSymbol);

// What a display shows for a reading: "OPEN" for an open sensor, else the
// temperature's display text.
std::string ReadingDisplayText(const Reading& reading, std::string_view decimalSymbol);

// The set-point field read strictly: like LenientDecimal, but the point may
// also be the user's decimal symbol (the window writes the field with it).
std::optional<double> ParseSetPointText(std::string_view text, std::string_view decimalSymbol);

} // namespace kelvora
