/*
 * Writes and reads the small text form of a port record, one key=value line each for port and
 * node. The reader is strict about damage, returning nothing rather than a partly filled record,
 * but skips keys it does not know.
 */
#include "remote/port_record_text.h"

#include "run_name/usb_port_name.h"

namespace kelvora {

namespace {

// The cast matters where char is signed: bytes of UTF-8 text would be negative and pass for
// control characters.
bool HasControlCharacter(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

// Values are written as they are, so neither may hold a line break, which the reader takes as the
// end of the value.
std::string WritePortRecord(const PortRecord& record) {
    return "port=" + record.UsbPort + "\nnode=" + record.Node + "\n";
}

std::optional<PortRecord> ReadPortRecord(std::string_view text) {
    if (text.size() > MaxPortRecordBytes)
        return std::nullopt;
    PortRecord record;
    bool sawPort = false;
    bool sawNode = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The last line must end too: a record cut short is not one.
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || HasControlCharacter(line))
            return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // Both keys may have an empty value but may appear only once; their order is free.
        if (key == "port") {
            if (sawPort || (!value.empty() && !IsUsbPortName(value)))
                return std::nullopt;
            record.UsbPort = value;
            sawPort = true;
        } else if (key == "node") {
            if (sawNode || (!value.empty() && value.front() != '/'))
                return std::nullopt;
            record.Node = value;
            sawNode = true;
        }
    }
    // Empty text skips the loop and is refused here.
    if (!sawPort || !sawNode)
        return std::nullopt;
    return record;
}

} // namespace kelvora
