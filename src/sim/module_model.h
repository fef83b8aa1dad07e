#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvora {

// The controller inside the module: it answers one command line (the frame
// without its carriage return) with the reply bytes the real module sends.
// Channel "*" is 1 and "#" is 2; a one-channel module ignores "#".
class ModuleModel {
public:
    struct Channel {
        double Temperature = 21.5;
        bool SensorOpen = false;
        bool Silent = false;
        // Last parameters received, in tenths, sign applied; 0 until sent.
        std::int32_t P01 = 0;
        std::int32_t P02 = 0;
        bool SetPointReceived = false;
        bool ClosedDown = false;
    };

    struct Settings {
        int Channels = 2;
        bool HeatCool = true;
        std::int32_t LowerLimitTenths = -200;
        std::int32_t UpperLimitTenths = 1000;
        // When on, each channel's temperature drifts toward its set point.
        bool FollowSetPoint = false;
        double AmbientTemperature = 21.5;
        double TimeConstantSeconds = 40.0;
    };

    explicit ModuleModel(const Settings& settings);

    // The reply to one command line; empty when the module stays silent.
    std::string Answer(const std::string& line);
    // Moves the temperatures on by the given time when they follow the set point.
    void Advance(std::uint32_t ms);

    Settings Config;
    std::array<Channel, 2> Channels{};

    // The set point in degrees that a P01 value stands for on this model.
    double SetPointFromP01(std::int32_t tenths) const;

private:
    std::string TemperatureReply(const Channel& channel) const;
    static std::string LimitReply(const char* command, std::int32_t tenths);
};

} // namespace kelvora
