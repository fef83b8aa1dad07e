#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvora::fuzz {

// An independent reading of the decimal texts the program accepts: a regular
// expression for the grammar (blanks around, a sign, digits with at most one
// point, an exponent; the text ends at a zero byte) and strtod in the C
// locale for the value. `point` is a second spelling of the decimal point
// besides "." (empty for "." only). Nothing when the text is not wholly such
// a number or its value does not fit in a double.
std::optional<double> ReferenceDecimal(std::string_view text, std::string_view point = {});

// Whether a parsed value is the reference's. A value too small for a normal
// double may also have become zero.
bool SameDecimal(const std::optional<double>& parsed, const std::optional<double>& reference);

// The number with at most 17 significant digits, for failure messages.
std::string Shown(const std::optional<double>& value);

} // namespace kelvora::fuzz
