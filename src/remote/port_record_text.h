#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The port a running Kelvora holds, as it records it beside its control
// socket: the USB port of its module ("1-2"; empty when the port is not a
// module's, a pseudo-terminal) and the node it opened ("/dev/ttyUSB1"; empty
// before it first opened one).
struct PortRecord {
    std::string UsbPort;
    std::string Node;

    bool operator==(const PortRecord&) const = default;
};

// The longest record read; anything longer is not one.
inline constexpr std::size_t MaxPortRecordBytes = 4096;

// "port=1-2\nnode=/dev/ttyUSB1\n".
std::string WritePortRecord(const PortRecord& record);

// The record in `text`, or none when it is not one: a line without '=', a
// port that is not a USB port's name, a node that is not an absolute path,
// either of the two missing or twice,
// a control character, or more than MaxPortRecordBytes. Lines with other
// keys are passed over, for records of later versions.
std::optional<PortRecord> ReadPortRecord(std::string_view text);

} // namespace kelvora
