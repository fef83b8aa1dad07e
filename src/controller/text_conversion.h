#pragma once

#include "controller/reading.h"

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

// The display text of a temperature: FormatFixed1 and "°C".
std::string TemperatureDisplayText(double value, std::string_view decimalSymbol);

// What a display shows for a reading: "OPEN" for an open sensor, else the
// temperature's display text.
std::string ReadingDisplayText(const Reading& reading, std::string_view decimalSymbol);

// The set-point field read strictly: like LenientDecimal, but the point may
// also be the user's decimal symbol (the window writes the field with it).
std::optional<double> ParseSetPointText(std::string_view text, std::string_view decimalSymbol);

} // namespace kelvora
