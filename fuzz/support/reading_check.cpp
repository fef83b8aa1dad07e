/*
 * Works out from the delivered bytes and the earlier stored text what a channel should now store,
 * show and return, and holds the recorded exchange to that. The stored text is checked first,
 * because the expected display is derived from it. An open sensor, no valid reading and a number
 * are then separate cases, and the first two return early.
 */
#include "support/reading_check.h"

#include "controller/controller.h"
#include "controller/text_conversion.h"
#include "support/decimal_reference.h"
#include "support/require.h"

namespace kelvora::fuzz {

namespace {

// The value text of a reply that starts with "X" and is long enough to hold it.
std::optional<std::string> CarriedText(const std::string& delivered) {
    if (delivered.size() < 4 || delivered[0] != 'X')
        return std::nullopt;
    // A minus sign makes the value text one byte longer: "X01077.7" is complete with 8 bytes,
    // "X01-088.8" needs 9.
    const std::size_t length = delivered[3] == '-' ? 6 : 5;
    if (delivered.size() < 3 + length)
        return std::nullopt;
    return delivered.substr(3, length);
}

bool OpenSensorText(const std::string& text) {
    return !text.empty() && text.front() == '?';
}

} // namespace

void CheckChannelReading(const ChannelReading& r, std::string_view decimalSymbol) {
    std::string seen = "reply \"" + Escaped(r.Delivered) + "\", stored \"" +
                       Escaped(r.StoredBefore) + "\" -> \"" + Escaped(r.StoredAfter) + "\", shown";
    for (const std::string& text : r.Shown)
        seen += " \"" + Escaped(text) + "\"";
    if (r.Returned)
        seen += ", returned " + Shown(r.Returned);

    const std::optional<std::string> carried = CarriedText(r.Delivered);
    // The carried number is read with "." as its only point, whatever symbol the display uses.
    const bool valid = carried && (OpenSensorText(*carried) || ReferenceDecimal(*carried));
    Require(r.StoredAfter == (valid ? *carried : r.StoredBefore),
            "a valid reading is stored and nothing else ever is", seen);
    Require(r.Shown.size() <= 1, "one exchange shows a channel at most once", seen);

    // The raw byte is tested, not the carried text: a reply cut after "X01?" is too short to be
    // stored, yet the display must show OPEN.
    const bool openNow = r.Delivered.size() > 3 && r.Delivered[3] == '?';
    if (openNow || OpenSensorText(r.StoredAfter)) {
        Require(r.Shown == std::vector<std::string>{"OPEN"},
                "an open sensor (now or stored) shows OPEN", seen);
        Require(!r.Returned || *r.Returned == Controller::OpenSensorReading,
                "an open sensor reads 999.0", seen);
        return;
    }
    Require(r.Shown != std::vector<std::string>{"OPEN"},
            "OPEN only for a '?' in byte 3 now or stored earlier", seen);

    // An empty stored text holds no number and takes the branch below, while a stored "-100.0" is
    // a number like any other and must be shown.
    const std::optional<double> stored = ReferenceDecimal(r.StoredAfter);
    if (!stored) {
        Require(r.Shown.empty(), "with no valid reading ever the display is left alone", seen);
        Require(!r.Returned || *r.Returned == Controller::SilentReading,
                "with no valid reading ever the exchange reads -100.0", seen);
        return;
    }
    Require(r.Shown == std::vector<std::string>{TemperatureDisplayText(*stored, decimalSymbol)},
            "the display shows the stored reading (this reply's or the channel's own last)", seen);
    Require(!r.Returned || SameDecimal(r.Returned, stored),
            "the exchange returns the reading it shows", seen);
}

} // namespace kelvora::fuzz
