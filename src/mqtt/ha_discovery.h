#pragma once

#include <string>
#include <vector>

namespace kelvora {

// What Home Assistant's discovery needs to know of the module.
struct DiscoveryModel {
    std::string Name;
    std::string Version;
    // 1 or 2.
    int Channels = 1;
    bool HeatCool = false;
    double Minimum = 0.0;
    double Maximum = 0.0;
};

struct RetainedMessage {
    std::string Topic;
    // Empty removes what the topic held (a channel 2 that is no more).
    std::string Payload;
};

// Home Assistant MQTT discovery, each to be published retained under
// homeassistant/: a climate entity (channel 1's temperature, the set point
// and its limits, one HVAC mode) and a temperature sensor per channel, all
// of one device and unavailable while kelvora/<name>/availability says
// "offline". A one-channel module removes channel 2's sensor.
std::vector<RetainedMessage> DiscoveryMessages(const DiscoveryModel& model);

// Jinja template for Home Assistant: "OPEN" becomes "None", which makes the
// value unknown instead of a number that is not there.
inline constexpr char OpenAsUnknownTemplate[] = "{{ 'None' if value == 'OPEN' else value }}";

} // namespace kelvora
