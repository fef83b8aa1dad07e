/*
 * Judges request bytes by a table of allowed byte ranges, without decoding any character. RowOf
 * picks a row by the lead byte; Sequence and the character loop of ReferenceCut both test the
 * following bytes against it, and IsControl then looks at the well-formed result. ReferenceVerdict
 * walks a single line, while ReferenceCut walks a stream, tracking quotes, units and separators to
 * tell a block from plain text, and returns at the first fault with the lines finished before it.
 */
#include "support/line_reference.h"

#include <cstddef>

namespace kelvora::fuzz {

namespace {

struct Range {
    unsigned char Low;
    unsigned char High;
};

// The lead byte's row of table 3-7: the byte ranges of the whole sequence.
struct Row {
    // Only the first Length entries count; the rest are zero and must not be compared.
    Range Bytes[4];
    std::size_t Length;
};

constexpr Range Tail{0x80, 0xBF};
// The narrowed second bytes matter: E0 from A0 and F0 from 90 shut out overlong forms, ED up to 9F
// shuts out surrogates, and F4 up to 8F ends at U+10FFFF. Leads 80-C1 and F5-FF have no row, so
// RowOf gives null for them.
constexpr Row Rows[] = {
    {{{0x00, 0x7F}}, 1},
    {{{0xC2, 0xDF}, Tail}, 2},
    {{{0xE0, 0xE0}, {0xA0, 0xBF}, Tail}, 3},
    {{{0xE1, 0xEC}, Tail, Tail}, 3},
    {{{0xED, 0xED}, {0x80, 0x9F}, Tail}, 3},
    {{{0xEE, 0xEF}, Tail, Tail}, 3},
    {{{0xF0, 0xF0}, {0x90, 0xBF}, Tail, Tail}, 4},
    {{{0xF1, 0xF3}, Tail, Tail, Tail}, 4},
    {{{0xF4, 0xF4}, {0x80, 0x8F}, Tail, Tail}, 4},
};

const Row* RowOf(unsigned char lead) {
    for (const Row& row : Rows)
        if (lead >= row.Bytes[0].Low && lead <= row.Bytes[0].High)
            return &row;
    return nullptr;
}

enum class Step { Good, Cut, Bad };

// Checks the sequence at `at`; `length` gets its length when good.
Step Sequence(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const Row* row = RowOf(byte(0));
    if (row == nullptr)
        return Step::Bad;
    // Bytes that are present are judged before the end is noticed: E0 alone is Cut, but E0 80 is
    // Bad although its third byte is absent too.
    for (std::size_t i = 1; i < row->Length; ++i) {
        if (at + i >= text.size())
            return Step::Cut;
        if (byte(i) < row->Bytes[i].Low || byte(i) > row->Bytes[i].High)
            return Step::Bad;
    }
    length = row->Length;
    return Step::Good;
}

// C0 but TAB, DEL, or C1 (encoded as C2 80 to C2 9F).
bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1)
        return (lead < 0x20 && lead != '\t') || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

} // namespace

LineVerdict ReferenceVerdict(std::string_view line, bool complete, std::size_t maxBytes) {
    // That CR may be the first half of a CR LF still to come, so it is neither a control character
    // nor part of the length.
    if (!complete && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Past the limit only the bytes up to one beyond it count, whole or not.
    const std::size_t lineBytes = line.size();
    // The cut may split a character, so the rest is treated as incomplete. With maxBytes 4, "abcd"
    // followed by C3 A9 is cut after C3; that is Cut, not NotUtf8, and the verdict is TooLong.
    if (lineBytes > maxBytes) {
        line = line.substr(0, maxBytes + 1);
        complete = false;
    }
    for (std::size_t at = 0; at < line.size();) {
        std::size_t length = 0;
        const Step step = Sequence(line, at, length);
        if (step == Step::Cut && !complete)
            break;
        if (step != Step::Good)
            return LineVerdict::NotUtf8;
        if (IsControl(line, at, length))
            return LineVerdict::ControlCharacter;
        at += length;
    }
    return lineBytes > maxBytes ? LineVerdict::TooLong : LineVerdict::Good;
}

ReferenceStream ReferenceCut(std::string_view stream, std::size_t maxTextBytes,
                             std::size_t maxBlockBytes) {
    ReferenceStream out;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(stream[i]); };
    const auto digit = [&](std::size_t i) { return byte(i) >= '0' && byte(i) <= '9'; };
    std::size_t at = 0;
    for (;;) {
        std::string line;
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        // text counts the line's bytes outside blocks and kept the bytes of its stored blocks.
        // Like the quote and unit state they start afresh with each line, so an open quote does
        // not reach past a LF.
        std::size_t text = 0;
        std::size_t kept = 0;
        char quote = 0;
        bool unitHasText = false;
        bool afterSeparator = false;
        // One more byte of text: false once there are too many.
        const auto count = [&] { return ++text <= maxTextBytes; };
        for (;;) {
            if (at >= stream.size())
                return out; // a line not ended: no fault in it so far
            const unsigned char lead = byte(at);
            if (lead == '\n') {
                ++at;
                break;
            }
            if (lead == '\r') {
                if (at + 1 >= stream.size())
                    return out;
                if (byte(at + 1) != '\n') {
                    out.Fault = LineVerdict::ControlCharacter;
                    return out;
                }
                at += 2;
                break;
            }
            if (lead == '#' && quote == 0 && afterSeparator) {
                // "#", the count, the length's digits: text, and a block when
                // all are there.
                afterSeparator = false;
                line += '#';
                if (!count()) {
                    out.Fault = LineVerdict::TooLong;
                    return out;
                }
                std::size_t p = at + 1;
                if (p >= stream.size())
                    return out;
                // The byte after "#" is not consumed here, so it goes through the ordinary path
                // and may itself be a quote, a line end or a fault.
                if (byte(p) < '1' || byte(p) > '9') {
                    at = p;
                    continue;
                }
                // In "#210" the 2 announces two digits and the length is 10. At most nine digits
                // follow, so the length stays below 1,000,000,000.
                const std::size_t digits = byte(p) - '0';
                std::size_t length = 0;
                bool whole = true;
                line += stream[p];
                if (!count()) {
                    out.Fault = LineVerdict::TooLong;
                    return out;
                }
                ++p;
                for (std::size_t k = 0; k < digits; ++k, ++p) {
                    if (p >= stream.size())
                        return out;
                    if (!digit(p)) {
                        whole = false;
                        break;
                    }
                    line += stream[p];
                    if (!count()) {
                        out.Fault = LineVerdict::TooLong;
                        return out;
                    }
                    length = length * 10 + (byte(p) - '0');
                }
                at = p;
                if (!whole)
                    continue;
                // A block over the limit is still stepped over but adds nothing to kept. The sum
                // is tested before the block's bytes are looked for, so too much data is a fault
                // even when the stream ends first.
                const bool keep = length <= maxBlockBytes;
                if (keep) {
                    kept += length;
                    if (kept > maxBlockBytes) {
                        out.Fault = LineVerdict::TooMuchBlockData;
                        return out;
                    }
                }
                if (stream.size() - at < length)
                    return out;
                if (keep) {
                    // The offset is taken before the append, so it points at the block's first
                    // byte in the line, just after its length digits.
                    blocks.emplace_back(line.size(), length);
                    line.append(stream.substr(at, length));
                }
                at += length;
                continue;
            }
            // A character, checked byte by byte as it comes.
            const Row* row = RowOf(lead);
            if (row == nullptr) {
                out.Fault = LineVerdict::NotUtf8;
                return out;
            }
            // The order of tests settles which fault wins: a byte is checked for form and control
            // before it is counted, so a control character just past the limit is
            // ControlCharacter, not TooLong. A two-byte control is known only at its last byte.
            for (std::size_t i = 0; i < row->Length; ++i) {
                if (at + i >= stream.size())
                    return out;
                if (i > 0 &&
                    (byte(at + i) < row->Bytes[i].Low || byte(at + i) > row->Bytes[i].High)) {
                    out.Fault = LineVerdict::NotUtf8;
                    return out;
                }
                if (i + 1 == row->Length && IsControl(stream, at, row->Length)) {
                    out.Fault = LineVerdict::ControlCharacter;
                    return out;
                }
                if (!count()) {
                    out.Fault = LineVerdict::TooLong;
                    return out;
                }
            }
            line.append(stream.substr(at, row->Length));
            at += row->Length;
            const char c = static_cast<char>(lead);
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                afterSeparator = false;
            } else if (c == ';') {
                unitHasText = false;
                afterSeparator = false;
            } else if (c == '"' || c == '\'') {
                quote = c;
                unitHasText = true;
                afterSeparator = false;
            } else {
                const bool blank = c == ' ' || c == '\t';
                // Uses unitHasText as it was before this character. In "A #" the blank is a
                // separator; in " #" it is not, as the unit has only blanks so far.
                afterSeparator = unitHasText && (blank || c == ',');
                if (!blank)
                    unitHasText = true;
            }
        }
        out.Lines.push_back(std::move(line));
        out.Blocks.push_back(std::move(blocks));
    }
}

// With the text's own size as the limit TooLong cannot arise, and as a complete line a sequence
// cut at the end fails. Empty text passes.
bool PrintableUtf8Text(std::string_view text) {
    return ReferenceVerdict(text, true, text.size()) == LineVerdict::Good;
}

} // namespace kelvora::fuzz
