#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// Splits one line of RFC 4180 CSV, without its line end, into its fields. A
// quoted field loses its quotes and its doubled quotes become single ones. A
// quote inside an unquoted field, anything but a comma after a closing quote,
// or a quote left open makes the line malformed (false). The views point into
// `line` or into `scratch`, which the call reuses; a line break inside quotes
// cannot occur, as the log keeps one record per physical line.
bool SplitCsvLine(std::string_view line, std::string& scratch,
                  std::vector<std::string_view>& fields);

// The text as one line of UTF-8: each line break (CR LF, CR or LF) and every
// other control character becomes one blank, and bytes that are not UTF-8
// become U+FFFD. Applied twice it changes nothing more.
std::string OneLineText(std::string_view text);
// OneLineText in double quotes, its quotes doubled: a field that never spans
// two lines.
std::string QuotedField(std::string_view text);

// One decimal with "." whatever the locale; empty for no value or one that
// is not a number.
std::string OneDecimal(std::optional<double> value);
// Seconds with three decimals: 61234 -> "61.234".
std::string ElapsedText(std::uint64_t ms);

} // namespace kelvora
