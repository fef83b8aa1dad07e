/*
 * Builds the byte strings sent to the module and works out the two values a set point turns into.
 * SendSetPoint computes P01 and P02 together, then frames and sends them one at a time. Nothing
 * here keeps state.
 */
#include "controller/command_frame.h"

#include <cstdio>

namespace kelvora {

std::string CommandFrame(char channel, std::string_view command) {
    std::string frame(1, channel);
    frame.append(command);
    frame.push_back(CarriageReturn);
    return frame;
}

namespace {
// The model's thresholds and offsets, in tenths of a degree.
constexpr std::int64_t Five = 50, Two = 20, TwentyFive = 250, TwentySeven = 270;
// P02 above 25 degrees on the heat-and-cool model.
constexpr std::int64_t FixedP02 = 100;
} // namespace

SetPointParameters ComputeSetPointParameters(std::int64_t tenths, bool heatCool) {
    SetPointParameters p;
    if (heatCool) {
        // At 24.9 degrees (249) the heat-and-cool model gets P01 249 and P02 229; at 3.0 (30) it
        // gets -20 and 30.
        p.P01 = tenths > Five ? tenths : tenths - Five;
        if (tenths <= Five)
            p.P02 = tenths;
        else if (tenths <= TwentyFive)
            p.P02 = tenths - Two;
        else
            p.P02 = FixedP02;
    } else {
        p.P01 = tenths > TwentySeven ? tenths : tenths - Five;
        p.P02 = tenths > TwentySeven ? tenths + Five : tenths;
    }
    return p;
}

std::string SetPointFrame(int parameter, bool negative, std::int64_t tenths) {
    const auto magnitude = static_cast<unsigned long long>(tenths < 0 ? -tenths : tenths);
    char hex[24];
    // The sign travels apart from the digits: 249 for P01 goes out as "*P012000F9" and the
    // carriage return.
    std::snprintf(hex, sizeof hex, "%04llX", magnitude);
    std::string frame = parameter == 1 ? "*P01" : "*P02";
    frame += negative ? "A0" : "20";
    frame.append(hex, 4);
    frame.push_back(CarriageReturn);
    return frame;
}

} // namespace kelvora
