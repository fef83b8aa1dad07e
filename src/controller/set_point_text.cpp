/*
 * Turns an entered set point, text or number, into whole tenths of a degree or a reason for
 * refusing it. ReadSetPoint and SetPointFromValue both end in FromValue, so the same limits hold
 * for either kind of input.
 */
#include "controller/set_point_text.h"

#include "controller/text_conversion.h"

#include <cmath>

namespace kelvora {

namespace {

SetPointInput FromValue(std::optional<double> value) {
    if (!value)
        return {std::nullopt, SetPointInput::Fault::NotANumber};
    // NaN too is out (no text reads as one).
    if (!(std::fabs(*value) <= MostSetPointCelsius))
        return {std::nullopt, SetPointInput::Fault::OutOfRange};
    // The range was checked before rounding: 6553.5 gives 65535, while 6553.54 is refused although
    // it would round to the same tenths.
    return {SetPointTenths(*value), SetPointInput::Fault::None};
}

} // namespace

std::string SetPointInput::Refusal(std::string_view shown) const {
    switch (Problem) {
    case Fault::None:
        break;
    case Fault::NotANumber:
        return std::string(shown) + " is not a valid set point";
    case Fault::OutOfRange:
        return std::string(shown) + " is out of range: a set point is from " +
               FormatTenths(-MostSetPointTenths, ".") + " to " +
               FormatTenths(MostSetPointTenths, ".") + " \u00B0C";
    }
    return {};
}

SetPointInput ReadSetPoint(std::string_view text, std::string_view decimalSymbol) {
    return FromValue(ParseSetPointText(text, decimalSymbol));
}

SetPointInput SetPointFromValue(double celsius) {
    return FromValue(celsius);
}

} // namespace kelvora
