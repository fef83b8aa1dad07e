// The lenient decimal reading and the one-decimal text against references:
// a regular expression and strtod for the reading, the exact decimal
// expansion for the text.
//
// Input: the text to read; its first eight bytes are also a double to format.
#include "controller/text_conversion.h"
#include "support/decimal_reference.h"
#include "support/fixed1_check.h"
#include "support/require.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

// The reference's regular expression is quadratic at worst; a field or a
// reply is far shorter than this.
constexpr std::size_t MaxText = 160;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    using namespace kelvora::fuzz;
    if (size > MaxText)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::optional<double> read = LenientDecimal(text);
    Require(SameDecimal(read, ReferenceDecimal(text)),
            "the reading is strtod's for a number of the grammar, nothing otherwise",
            "\"" + Escaped(text) + "\" -> " + Shown(read) + ", reference " +
                Shown(ReferenceDecimal(text)));
    if (read) {
        Require(std::isfinite(*read), "a reading is finite");
        CheckFormatFixed1(*read);
    }

    if (size >= sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, data, sizeof value);
        CheckFormatFixed1(value);
    }
    return 0;
}
