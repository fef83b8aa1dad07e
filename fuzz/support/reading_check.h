#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::fuzz {

// One channel's part of a temperature exchange, as the controller saw it.
struct ChannelReading {
    // What the channel's own read delivered.
    std::string Delivered;
    // The channel's stored reading text before and after the exchange.
    std::string StoredBefore;
    std::string StoredAfter;
    // What the channel's display was given during the exchange.
    std::vector<std::string> Shown;
    // The value the exchange returned for this channel, when it returns one.
    std::optional<double> Returned;
};

// Checks the rules of a reading: a reply counts only with "X" in byte 0 and
// all of its value text (bytes 3-7, 3-8 after a "-") delivered; a value text
// that is a number or begins with "?" is stored, any other never; the display
// shows OPEN for a "?" in byte 3 now or a stored "?" text, otherwise the
// stored number, otherwise nothing. So no number is shown that neither this
// reply nor the channel's own earlier reading carried.
void CheckChannelReading(const ChannelReading& reading, std::string_view decimalSymbol);

} // namespace kelvora::fuzz
