#pragma once

#include <string_view>

namespace kelvora::fuzz {

// An independent verdict on request bytes, from Unicode's table of
// well-formed UTF-8 byte sequences (The Unicode Standard, table 3-7) rather
// than from decoding.
enum class LineVerdict { Good, TooLong, ControlCharacter, NotUtf8 };

// A whole line (its LF and the CR of a CR LF taken off), or, when `complete`
// is false, the start of one (a trailing CR and a cut but well-formed-so-far
// sequence are then good). Of a control character and ill-formed bytes, the
// first one in the line decides; the length counts only when both are absent.
// Past `maxBytes` only the bytes up to one beyond it are looked at: the line
// is too long whatever comes after them.
LineVerdict ReferenceVerdict(std::string_view line, bool complete, std::size_t maxBytes);

// Well-formed UTF-8 with no control character but TAB: C0, DEL and C1
// (U+0080-U+009F) are controls.
bool PrintableUtf8Text(std::string_view text);

} // namespace kelvora::fuzz
