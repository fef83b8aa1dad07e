#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvora::fuzz {

// An independent verdict on request bytes, from Unicode's table of
// well-formed UTF-8 byte sequences (The Unicode Standard, table 3-7) rather
// than from decoding.
enum class LineVerdict { Good, TooLong, ControlCharacter, NotUtf8, TooMuchBlockData };

// A whole line (its LF and the CR of a CR LF taken off), or, when `complete`
// is false, the start of one (a trailing CR and a cut but well-formed-so-far
// sequence are then good). Of a control character and ill-formed bytes, the
// first one in the line decides; the length counts only when both are absent.
// Past `maxBytes` only the bytes up to one beyond it are looked at: the line
// is too long whatever comes after them.
LineVerdict ReferenceVerdict(std::string_view line, bool complete, std::size_t maxBytes);

// A client's whole byte stream as the control protocol cuts it, worked out
// on the whole stream with look-ahead rather than byte by byte: its whole
// lines (each without its LF or CR LF, the bytes of its definite-length
// blocks in it but for those of a block longer than maxBlockBytes, which are
// dropped), where each line's blocks' bytes lie in it, and the first fault in
// the order the bytes come. A block is "#", a digit 1 to 9, that many digits
// of length, then that many bytes of anything; it begins only at a "#"
// outside quotes right after a blank or a comma in a unit (since the last
// ";") that has something other than blanks. Text (all but the blocks'
// bytes, its CR LF not counted) holds at most maxTextBytes per line, and the
// kept blocks of a line maxBlockBytes together.
struct ReferenceStream {
    std::vector<std::string> Lines;
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> Blocks;
    LineVerdict Fault = LineVerdict::Good;
};
ReferenceStream ReferenceCut(std::string_view stream, std::size_t maxTextBytes,
                             std::size_t maxBlockBytes);

// Well-formed UTF-8 with no control character but TAB: C0, DEL and C1
// (U+0080-U+009F) are controls.
bool PrintableUtf8Text(std::string_view text);

} // namespace kelvora::fuzz
