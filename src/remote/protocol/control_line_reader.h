#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// What in a client's bytes ends its connection.
enum class LineFault {
    None,
    // A line longer than ControlLineReader::MaxLineBytes, its end not counted.
    TooLong,
    // A control character other than TAB, and other than the CR of a CR LF:
    // C0, DEL or C1.
    ControlCharacter,
    // Bytes that are not UTF-8.
    NotUtf8,
};

// Cuts a client's byte stream into request lines. A line ends with LF; a CR
// just before it is dropped too. Lines come out in order, and a fault stops
// the stream only where it lies: the whole lines before it come out first.
// Bytes are checked as they come, so a line that can only turn out bad is a
// fault before its LF arrives; past MaxLineBytes a line is too long, whatever
// it holds after the byte beyond the limit.
class ControlLineReader {
public:
    static constexpr std::size_t MaxLineBytes = 256;

    // Adds bytes as the client sent them. Nothing is kept after a fault.
    void Feed(std::string_view bytes);
    // The next whole line without its end; nothing when more bytes are
    // needed or a fault was reached (see Fault).
    std::optional<std::string> Next();
    LineFault Fault() const { return m_fault; }
    // What is at fault: the control character (its code point; U+0085 is
    // two bytes in UTF-8), or the first byte that is not UTF-8.
    char32_t FaultPoint() const { return m_faultPoint; }
    // Bytes fed and not yet taken as lines.
    std::size_t Buffered() const { return m_buffer.size() - m_start; }

private:
    // Checks a whole line (`complete`) or the start of one, without its CR.
    LineFault Check(std::string_view line, bool complete);

    std::string m_buffer;
    std::size_t m_start = 0;
    LineFault m_fault = LineFault::None;
    char32_t m_faultPoint = 0;
};

// "a request line longer than 256 bytes", "a control character (0x1B) in a
// request", "... (U+0085) ...": the fault in words, with FaultPoint.
std::string LineFaultText(LineFault fault, char32_t point);

} // namespace kelvora
