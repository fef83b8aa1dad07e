#pragma once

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

} // namespace kelvora
