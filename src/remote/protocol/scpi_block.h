#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvora {

// The most one definite-length block may hold, and the most the blocks of
// one message may hold together. A longer block is refused (-223) and its
// bytes are read and dropped.
inline constexpr std::size_t MaxBlockBytes = 64 * 1024;

// Where IEEE 488.2 definite-length arbitrary block data begins in a program
// message: #<n><length><bytes>, n (1 to 9) the number of digits of length,
// then that many bytes of anything (";", LF and bytes that are not UTF-8
// included). The reader of a client's bytes and the parser of a message walk
// its text through one scanner each, so both find the same blocks.
//
// A block begins at a "#" outside a quoted string where a parameter may
// begin: after a blank or a comma, in a unit that has its header. "#0", the
// indefinite form, begins none: its bytes stay text (which the parser
// refuses, -161).
class BlockScanner {
public:
    // One byte of the message's text (never a block's bytes). When it is the
    // last digit of a block's header: the block's length. That many bytes
    // follow it in a client's stream; in a message they follow only when the
    // length is at most MaxBlockBytes (else they were dropped).
    std::optional<std::uint64_t> Text(char c);
    // The block's bytes have been passed (or dropped): text follows.
    void AfterBlock() { m_mayBegin = false; }
    // Inside a quoted string, where ";" and "," separate nothing.
    bool InString() const { return m_quote != 0; }

private:
    enum class Header {
        None,
        // After the "#": the digit that counts the length's digits.
        Count,
        // Reading the length's digits.
        Length,
    };

    char m_quote = 0;
    // The unit (since the last ";") has its header.
    bool m_unitHasText = false;
    // The byte before was a blank or a comma, in a unit with its header.
    bool m_mayBegin = false;
    Header m_header = Header::None;
    int m_digitsLeft = 0;
    std::uint64_t m_length = 0;
};

// Whether a block of `length` bytes is kept in a message.
inline bool BlockKept(std::uint64_t length) {
    return length <= MaxBlockBytes;
}

} // namespace kelvora
