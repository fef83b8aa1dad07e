#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kelvora {

// The whole text of a kernel table under /proc (/proc/locks,
// /proc/net/tcp); empty when it cannot be read.
std::string ReadProcTable(const char* path);

// A line of such a table split at its runs of spaces.
std::vector<std::string_view> ProcTableWords(std::string_view line);

// `text` whole as a number in `base`; false for anything else (empty, other
// characters after the digits, out of range).
template <typename Number>
bool ParseProcTableNumber(std::string_view text, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace kelvora
