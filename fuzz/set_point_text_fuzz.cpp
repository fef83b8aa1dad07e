// The set-point field as the operator may type it, with "." or the user's
// decimal symbol (",", or the two-byte Arabic one) as the point.
//
// Input: a byte choosing the symbol, then the field's text.
#include "controller/text_conversion.h"
#include "support/byte_reader.h"
#include "support/decimal_reference.h"
#include "support/fixed1_check.h"
#include "support/require.h"

#include <cmath>
#include <string>

namespace {

constexpr const char* Symbols[] = {".", ",", "\xD9\xAB"};
// The reference's regular expression is quadratic at worst; a field is far
// shorter than this.
constexpr std::size_t MaxText = 160;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    using namespace kelvora::fuzz;
    ByteReader input(data, size);
    const std::string symbol = Symbols[input.Byte() % 3];
    if (input.Left() > MaxText)
        return 0;
    const std::string text = input.Rest();

    const std::optional<double> value = ParseSetPointText(text, symbol);
    const std::optional<double> reference = ReferenceDecimal(text, symbol == "." ? "" : symbol);
    const std::string seen = "\"" + Escaped(text) + "\" with \"" + Escaped(symbol) + "\" -> " +
                             Shown(value) + ", reference " + Shown(reference);
    Require(SameDecimal(value, reference),
            "a whole number with either point is its value, anything else none", seen);
    if (!value)
        return 0;
    Require(std::isfinite(*value), "a set point is finite", seen);

    // The window writes the value back into the field as a one-decimal text
    // with the user's symbol; that text must read back as nearly the value.
    const std::string shown = FormatFixed1(*value, symbol);
    const std::optional<double> again = ParseSetPointText(shown, symbol);
    Require(again && std::fabs(*again - *value) <= RoundTripBound(*value),
            "the field's one-decimal text reads back within half a tenth",
            seen + ", shown \"" + Escaped(shown) + "\" -> " + Shown(again));
    return 0;
}
