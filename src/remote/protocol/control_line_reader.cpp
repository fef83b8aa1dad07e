#include "remote/protocol/control_line_reader.h"

#include "remote/protocol/utf8_text.h"

#include <cstdio>

namespace kelvora {

void ControlLineReader::Feed(std::string_view bytes) {
    if (m_fault != LineFault::None)
        return;
    // Drop what was taken once it outweighs what is left.
    if (m_start > 0 && m_start >= m_buffer.size() - m_start) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

std::optional<std::string> ControlLineReader::Next() {
    if (m_fault != LineFault::None)
        return std::nullopt;
    const std::string_view rest = std::string_view(m_buffer).substr(m_start);
    const std::size_t lf = rest.find('\n');
    const bool complete = lf != std::string_view::npos;
    // The CR of a CR LF; at the end of a line still coming, it may be one.
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    m_fault = Check(line, complete);
    if (m_fault != LineFault::None || !complete)
        return std::nullopt;
    m_start += lf + 1;
    return std::string(line);
}

LineFault ControlLineReader::Check(std::string_view line, bool complete) {
    const std::size_t length = line.size();
    // A line past the limit is too long whatever follows: only its bytes up
    // to one beyond the limit are read for what they hold, as they are when
    // it arrives in pieces, so the fault does not depend on how it was read.
    if (length > MaxLineBytes) {
        line = line.substr(0, MaxLineBytes + 1);
        complete = false;
    }
    while (!line.empty()) {
        const Utf8Step step = DecodeUtf8(line);
        if (step.Result == Utf8Step::Kind::Cut && !complete)
            break;
        if (step.Result != Utf8Step::Kind::Point) {
            m_faultPoint = static_cast<unsigned char>(line.front());
            return LineFault::NotUtf8;
        }
        if (IsControlPoint(step.Point) && step.Point != '\t') {
            m_faultPoint = step.Point;
            return LineFault::ControlCharacter;
        }
        line.remove_prefix(step.Length);
    }
    // Checked after the characters, so a long run of binary bytes is named
    // for what it holds.
    return length > MaxLineBytes ? LineFault::TooLong : LineFault::None;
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
        std::snprintf(name, sizeof name, point < 0x80 ? "0x%02X" : "U+%04X",
                      static_cast<unsigned>(point));
        return std::string("a control character (") + name + ") in a request";
    }
    case LineFault::NotUtf8:
        return "bytes that are not UTF-8 in a request";
    }
    return "a fault";
}

} // namespace kelvora
