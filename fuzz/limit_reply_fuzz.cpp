// Limit replies and hex fields of any bytes and length, parsed directly.
//
// Input: a flags byte (bit 0 the reply carries a sign flag, as the lower
// limit's does; bit 1 the caller claims a count far past the bytes), then
// the reply bytes, which are also the hex field text.
#include "controller/reply_parsing.h"
#include "support/byte_reader.h"
#include "support/limit_check.h"
#include "support/require.h"

#include <charconv>
#include <limits>
#include <memory>

namespace kelvora::fuzz {
namespace {

void CheckHexField(const std::string& text) {
    const HexField field = ParseHexField(text);
    bool hex = !text.empty();
    for (const char c : text)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
    const std::string seen = "field \"" + Escaped(text) + "\"";
    if (!hex) {
        Require(!field.Value, "a field that is not hex has no value", seen);
        Require(field.Error == "'$" + text + "' is not a valid integer value",
                "the malformed-field message quotes the field", seen + " -> " + field.Error);
        return;
    }
    // Up to seven digits always fit; longer ones may be refused, never misread.
    if (!field.Value) {
        Require(text.size() > 7, "a hex field of up to seven digits has a value", seen);
        return;
    }
    long long expected = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), expected, 16);
    Require(parsed.ec == std::errc() && expected == *field.Value && field.Error.empty(),
            "a hex field reads as its value", seen + " -> " + std::to_string(*field.Value));
}

} // namespace
} // namespace kelvora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvora;
    using namespace kelvora::fuzz;
    ByteReader input(data, size);
    const std::uint8_t flags = input.Byte();
    const bool withSign = flags & 1;
    const std::string bytes = input.Rest();

    CheckHexField(bytes);

    // An exactly sized buffer, so reading past the count stops the run.
    const auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const auto count = static_cast<std::uint32_t>(bytes.size());
    const LimitReply reply = ParseLimitReply(exact.get(), count, withSign);
    CheckLimitReply(bytes, withSign, reply);

    // A count past the end of a longer buffer: only the first nine bytes are a reply.
    if ((flags & 2) && bytes.size() >= 9) {
        const LimitReply claimed =
            ParseLimitReply(exact.get(), std::numeric_limits<std::uint32_t>::max(), withSign);
        CheckLimitReply(bytes.substr(0, 9), withSign, claimed);
    }

    // What lies past the count changes nothing: pad with a valid reply.
    const std::string stale = "R01A007D0\r";
    std::uint8_t padded[64];
    for (std::size_t i = 0; i < sizeof padded; ++i)
        padded[i] =
            static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : stale[i % stale.size()]);
    if (bytes.size() <= sizeof padded) {
        const LimitReply beside = ParseLimitReply(padded, count, withSign);
        Require(beside.Result == reply.Result && beside.Tenths == reply.Tenths &&
                    beside.Error == reply.Error,
                "bytes past the delivered count do not matter", Escaped(bytes));
    }
    return 0;
}
