#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvora {

// One code point read from the front of some bytes.
struct Utf8Step {
    enum class Kind {
        // `Point` is a code point `Length` bytes long.
        Point,
        // The bytes end inside a sequence that is valid so far.
        Cut,
        // Not UTF-8: a stray continuation byte, an overlong form, a surrogate,
        // a value past U+10FFFF, a byte that never occurs.
        Invalid,
    };
    Kind Result = Kind::Invalid;
    char32_t Point = 0;
    std::size_t Length = 0;
};

// Strict UTF-8 decoding of the code point at the start of `bytes` (not empty).
Utf8Step DecodeUtf8(std::string_view bytes);

// A C0 control, DEL or a C1 control.
bool IsControlPoint(char32_t point);

// The longest front of `text` (UTF-8) of at most `maxBytes` bytes that ends
// on a character boundary, with "..." after it when it was cut.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// How much of a client's text an error repeats.
inline constexpr std::size_t EchoBytes = 40;
// A client's text as an error repeats it: quoted, cut after EchoBytes.
std::string Echo(std::string_view text);

// `text` made fit for a reply line: each control character becomes a blank,
// and bytes that are not UTF-8 become U+FFFD.
std::string PrintableUtf8(std::string_view text);

} // namespace kelvora
