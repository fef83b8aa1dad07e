/*
 * Reports a broken property with its detail on stderr and aborts the process, and turns raw bytes
 * into text that such a message can carry.
 */
#include "support/require.h"

#include <cstdio>
#include <cstdlib>

namespace kelvora::fuzz {

void Require(bool holds, std::string_view property, std::string_view detail) {
    if (holds)
        return;
    // The precision bounds the print, since a string_view need not end in a zero byte.
    std::fprintf(stderr, "\nproperty broken: %.*s\n", static_cast<int>(property.size()),
                 property.data());
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::string Escaped(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that one in the input cannot be mistaken for the start
        // of an escape.
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            text.push_back(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        text += hex;
    }
    return text;
}

} // namespace kelvora::fuzz
