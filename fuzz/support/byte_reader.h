#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvora::fuzz {

// Reads a fuzz input from the front, so a seed can be written by hand as the
// bytes of its script. Past the end every read gives zeros or nothing.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    std::size_t Left() const { return m_size - m_pos; }

    std::uint8_t Byte() { return Empty() ? 0 : m_data[m_pos++]; }

    std::uint16_t Word() {
        const std::uint8_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }

    // Up to n bytes, fewer when the input ends first.
    std::string Bytes(std::size_t n) {
        const std::size_t take = n < Left() ? n : Left();
        std::string bytes(reinterpret_cast<const char*>(m_data + m_pos), take);
        m_pos += take;
        return bytes;
    }

    std::string Rest() { return Bytes(Left()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace kelvora::fuzz
