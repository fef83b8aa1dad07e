/*
 * Cuts incoming bytes into request lines with a state machine whose state outlives each call, so a
 * line, a character, a CR LF pair or a block may be split between calls. Feed takes a block's
 * bytes without looking at them and passes text to TakeText, which checks it, counts it and lets
 * the scanner say when a block begins. EndLine queues a finished line for Next. The first fault
 * ends the feeding for good, while lines already queued can still be taken.
 */
#include "remote/protocol/control_line_reader.h"

#include "remote/protocol/utf8_text.h"

#include <algorithm>
#include <cstdio>

namespace kelvora {

void ControlLineReader::Feed(std::string_view bytes) {
    while (!bytes.empty() && m_fault == LineFault::None) {
        if (m_blockLeft > 0) {
            // A block's bytes, as many as it has, whatever they are.
            const std::size_t taken =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_blockLeft, bytes.size()));
            if (!m_dropping)
                m_line.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            m_blockLeft -= taken;
            if (m_blockLeft == 0)
                m_scanner.AfterBlock();
            continue;
        }
        const char c = bytes.front();
        bytes.remove_prefix(1);
        if (m_carriageReturn) {
            m_carriageReturn = false;
            if (c != '\n') {
                Stop(LineFault::ControlCharacter, '\r');
                return;
            }
            EndLine();
        } else if (c == '\n') {
            // A CR inside an unfinished character fails this test and goes to TakeText, where it
            // counts as bad UTF-8 and not as half a line end.
            EndLine();
        } else if (c == '\r' && m_character.empty()) {
            m_carriageReturn = true;
        } else {
            TakeText(c);
        }
    }
    if (m_fault != LineFault::None) {
        m_line.clear();
        m_character.clear();
    }
}

void ControlLineReader::TakeText(char c) {
    CheckCharacter(c);
    if (m_fault != LineFault::None)
        return;
    m_line += c;
    // The 256th text byte still passes and the 257th is the fault. A block's header counts as
    // text, its bytes do not.
    if (++m_textBytes > MaxLineBytes) {
        Stop(LineFault::TooLong);
        return;
    }
    const std::optional<std::uint64_t> block = m_scanner.Text(c);
    if (!block)
        return;
    // Dropped blocks take no room in the line, so they are left out of the total.
    if (BlockKept(*block)) {
        m_blockBytes += static_cast<std::size_t>(*block);
        if (m_blockBytes > MaxBlockBytes) {
            Stop(LineFault::TooMuchBlockData);
            return;
        }
    }
    m_blockLeft = *block;
    m_dropping = !BlockKept(*block);
    // An empty block never enters Feed's block branch, so the scanner has to be told here.
    if (m_blockLeft == 0)
        m_scanner.AfterBlock();
}

void ControlLineReader::CheckCharacter(char c) {
    m_character += c;
    // Cut means that more bytes may complete the character: 0xC3 waits, and 0xA9 after it makes a
    // whole one.
    const Utf8Step step = DecodeUtf8(m_character);
    if (step.Result == Utf8Step::Kind::Cut)
        return;
    if (step.Result != Utf8Step::Kind::Point)
        Stop(LineFault::NotUtf8, static_cast<unsigned char>(m_character.front()));
    else if (IsControlPoint(step.Point) && step.Point != '\t')
        Stop(LineFault::ControlCharacter, step.Point);
    m_character.clear();
}

void ControlLineReader::EndLine() {
    if (!m_character.empty()) {
        // A character cut short by the line's end.
        Stop(LineFault::NotUtf8, static_cast<unsigned char>(m_character.front()));
        return;
    }
    m_ready.push_back(std::move(m_line));
    // A moved-from string has no guaranteed content, so it is emptied before the next line.
    m_line.clear();
    m_textBytes = 0;
    m_blockBytes = 0;
    m_scanner = BlockScanner();
}

void ControlLineReader::Stop(LineFault fault, char32_t point) {
    m_fault = fault;
    m_faultPoint = point;
}

std::optional<std::string> ControlLineReader::Next() {
    if (m_ready.empty())
        return std::nullopt;
    std::string line = std::move(m_ready.front());
    m_ready.pop_front();
    return line;
}

std::size_t ControlLineReader::Buffered() const {
    std::size_t bytes = m_line.size() + (m_carriageReturn ? 1 : 0);
    // The extra byte stands for the line's end, so a queued "ab" counts as 3.
    for (const std::string& line : m_ready)
        bytes += line.size() + 1;
    return bytes;
}

std::string LineFaultText(LineFault fault, char32_t point) {
    switch (fault) {
    case LineFault::None:
        return "no fault";
    case LineFault::TooLong:
        return "a request line longer than " + std::to_string(ControlLineReader::MaxLineBytes) +
               " bytes";
    case LineFault::ControlCharacter: {
        // A C0 control or DEL is one byte; a C1 control is named as the
        // character, not by the first of its two bytes.
        char name[16];
        // 0x1B is written as 0x1B and 0x85 as U+0085.
        std::snprintf(name, sizeof name, point < 0x80 ? "0x%02X" : "U+%04X",
                      static_cast<unsigned>(point));
        return std::string("a control character (") + name + ") in a request";
    }
    case LineFault::NotUtf8:
        return "bytes that are not UTF-8 in a request";
    case LineFault::TooMuchBlockData:
        return "blocks of more than " + std::to_string(MaxBlockBytes) +
               " bytes together in a request";
    }
    return "a fault";
}

} // namespace kelvora
