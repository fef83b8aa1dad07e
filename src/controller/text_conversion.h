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

// The largest set point either way: what a set-point frame carries (16 bits
// of tenths). Every module's limits lie within, and the run clamps to those.
inline constexpr std::int64_t MostSetPointTenths = 65535;
inline constexpr double MostSetPointCelsius = static_cast<double>(MostSetPointTenths) / 10.0;

// A set point as an entry reads it (the window's field, a client's SOUR:TEMP,
// a broker's payload, a web body, kelvora-cli): whole tenths of a degree, or
// why it is refused. Each entry reads its input once, here, and the run takes
// the tenths.
struct SetPointInput {
    // NotANumber: no number by ParseSetPointText's rules; OutOfRange: beyond
    // MostSetPointCelsius either way.
    enum class Fault { None, NotANumber, OutOfRange };
    std::optional<std::int64_t> Tenths;
    Fault Problem = Fault::None;

    // Why it is refused, naming the value as the entry shows it (`shown`:
    // "'abc'", "\"celsius\" 7000"): "'abc' is not a valid set point",
    // "'7000' is out of range: a set point is from -6553.5 to 6553.5 °C".
    // Empty when it is not.
    std::string Refusal(std::string_view shown) const;
};

// Text as the operator or a client wrote it, with "." or `decimalSymbol` as
// the point (ParseSetPointText), in the tenths it is shown as
// (SetPointTenths: 24.95 gives 249, 25.25 gives 253).
SetPointInput ReadSetPoint(std::string_view text, std::string_view decimalSymbol = ".");
// A value an entry already holds as a number (a JSON body's), alike.
SetPointInput SetPointFromValue(std::optional<double> celsius);

} // namespace kelvora
