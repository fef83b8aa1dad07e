#pragma once

#include <cstdint>
#include <string>

namespace kelvora {

// The flags of one run's module, as the protocol found them.
struct ControllerState {
    // The module could not be opened; nothing is sent.
    std::uint8_t DemoMode = 0;
    // The device description names both heating and cooling.
    std::uint8_t HeatCool = 0;
    // The second channel answered the probe.
    std::uint8_t DualChannel = 0;
    // The module reported a usable lower limit, so P02 is sent.
    std::uint8_t SecondSetPointEnabled = 0;
    // Channel 1's last valid temperature text; the start-up sets "-100.0".
    std::string LastReadingText;
    // Channel 2's own last valid temperature text, so a silent channel never
    // shows the other channel's value.
    std::string LastReadingText2;
};

} // namespace kelvora
