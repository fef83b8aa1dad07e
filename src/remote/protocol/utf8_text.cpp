#include "remote/protocol/utf8_text.h"

namespace kelvora {

Utf8Step DecodeUtf8(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {Utf8Step::Kind::Point, lead, 1};
    std::size_t length = 0;
    char32_t point = 0;
    // The smallest value each length may carry, against overlong forms.
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        least = 0x10000;
    } else {
        // 0x80-0xBF continue a sequence, 0xC0/0xC1 only start overlong ones,
        // 0xF5-0xFF start values past U+10FFFF.
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            // Cut short: valid so far only when some ending would make it a
            // code point, neither overlong, nor a surrogate, nor too large.
            const char32_t low = point << (6 * (length - i));
            const char32_t high = low | ((char32_t{1} << (6 * (length - i))) - 1);
            if (high < least || (low >= 0xD800 && high <= 0xDFFF) || low > 0x10FFFF)
                return {};
            return {Utf8Step::Kind::Cut, 0, 0};
        }
        if ((byte(i) & 0xC0u) != 0x80)
            return {};
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    if (point < least || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
        return {};
    return {Utf8Step::Kind::Point, point, length};
}

bool IsControlPoint(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = maxBytes;
    // Back to the first byte of the character the cut falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

std::string Echo(std::string_view text) {
    return "'" + CutUtf8(text, EchoBytes) + "'";
}

std::string PrintableUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = DecodeUtf8(text);
        if (step.Result != Utf8Step::Kind::Point) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (IsControlPoint(step.Point))
            out += ' ';
        else
            out.append(text.substr(0, step.Length));
        text.remove_prefix(step.Length);
    }
    return out;
}

} // namespace kelvora
