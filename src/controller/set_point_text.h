#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The largest set point either way: what a set-point frame carries (16 bits
// of tenths). Every module's limits lie within, and the run clamps to those.
inline constexpr std::int64_t MostSetPointTenths = 65535;
inline constexpr double MostSetPointCelsius = 6553.5;

// A set point as an entry reads it (the window's field, a client's SOUR:TEMP,
// a broker's payload, a web body, kelvora-cli): whole tenths of a degree, or
// why it is refused. Each entry reads its input once, here, and the run takes
// the tenths.
struct SetPointInput {
    enum class Fault {
        None,
        // No number (LenientDecimal's rules, with the entry's decimal symbol).
        NotANumber,
        // Beyond MostSetPointCelsius either way.
        OutOfRange,
    };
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
SetPointInput SetPointFromValue(double celsius);

} // namespace kelvora
