// Definite-length block data: where it begins and how long it runs.
#include "remote/protocol/scpi_block.h"

namespace kelvora {

std::optional<std::uint64_t> BlockScanner::Text(char c) {
    const bool digit = c >= '0' && c <= '9';
    switch (m_header) {
    case Header::Count:
        m_header = Header::None;
        if (digit && c != '0') {
            m_header = Header::Length;
            m_digitsLeft = c - '0';
            m_length = 0;
            return std::nullopt;
        }
        // "#0" or "#x": text after all.
        break;
    case Header::Length:
        if (digit) {
            m_length = m_length * 10 + static_cast<std::uint64_t>(c - '0');
            if (--m_digitsLeft > 0)
                return std::nullopt;
            m_header = Header::None;
            return m_length;
        }
        // Fewer digits than it said: no block, only text.
        m_header = Header::None;
        break;
    case Header::None:
        break;
    }

    if (m_quote != 0) {
        // A doubled quote closes the string and opens it again.
        if (c == m_quote)
            m_quote = 0;
        m_mayBegin = false;
        return std::nullopt;
    }
    if (c == ';') {
        m_unitHasText = false;
        m_mayBegin = false;
        return std::nullopt;
    }
    if (c == '#' && m_mayBegin) {
        m_header = Header::Count;
        m_mayBegin = false;
        return std::nullopt;
    }
    if (c == '"' || c == '\'')
        m_quote = c;
    const bool blank = c == ' ' || c == '\t';
    m_mayBegin = m_unitHasText && m_quote == 0 && (blank || c == ',');
    if (!blank)
        m_unitHasText = true;
    return std::nullopt;
}

} // namespace kelvora
