#pragma once

#include "remote/protocol/scpi_block.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// What in a client's bytes ends its connection.
enum class LineFault {
    None,
    // A line longer than ControlLineReader::MaxLineBytes, its end and its
    // blocks' bytes not counted.
    TooLong,
    // A control character other than TAB, and other than the CR of a CR LF:
    // C0, DEL or C1.
    ControlCharacter,
    // Bytes that are not UTF-8.
    NotUtf8,
    // Blocks in one line that hold more than MaxBlockBytes together.
    TooMuchBlockData,
};

// Cuts a client's byte stream into request lines: program messages. A line
// ends with LF; a CR just before it is dropped too. A definite-length block
// in it (#<n><length><bytes>, see BlockScanner) is taken whole, whatever its
// bytes are, LF included; one longer than MaxBlockBytes is read and dropped,
// its header left in the line for the parser to refuse. Lines come out in
// order, and a fault stops the stream where it lies: the whole lines before
// it come out first. Bytes are checked as they come, the first fault in
// them being the one, so a line that can only turn out bad is a fault
// before its LF arrives, and the faults do not depend on how the bytes were
// read.
class ControlLineReader {
public:
    static constexpr std::size_t MaxLineBytes = 256;

    // Adds bytes as the client sent them. Nothing is kept after a fault.
    void Feed(std::string_view bytes);
    // The next whole line without its end; nothing when more bytes are
    // needed or a fault was reached (see Fault).
    std::optional<std::string> Next();
    // The fault, once the lines before it have been taken.
    LineFault Fault() const { return m_ready.empty() ? m_fault : LineFault::None; }
    // What is at fault: the control character (its code point; U+0085 is
    // two bytes in UTF-8), or the first byte that is not UTF-8.
    char32_t FaultPoint() const { return m_faultPoint; }
    // Bytes kept and not yet taken as lines.
    std::size_t Buffered() const;

private:
    // One byte of the line's text (not of a block).
    void TakeText(char c);
    // The text byte or bytes of a character, checked.
    void CheckCharacter(char c);
    void EndLine();
    void Stop(LineFault fault, char32_t point = 0);

    std::deque<std::string> m_ready;
    // The line so far, and what of it is text and blocks.
    std::string m_line;
    std::size_t m_textBytes = 0;
    std::size_t m_blockBytes = 0;
    BlockScanner m_scanner;
    // A character's first bytes, until it is whole.
    std::string m_character;
    // A CR, which only an LF may follow.
    bool m_carriageReturn = false;
    // Bytes of a block to take into the line, or to drop.
    std::uint64_t m_blockLeft = 0;
    bool m_dropping = false;
    LineFault m_fault = LineFault::None;
    char32_t m_faultPoint = 0;
};

// "a request line longer than 256 bytes", "a control character (0x1B) in a
// request", "... (U+0085) ...": the fault in words, with FaultPoint.
std::string LineFaultText(LineFault fault, char32_t point);

} // namespace kelvora
