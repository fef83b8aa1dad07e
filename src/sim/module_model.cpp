/*
 * Plays the module's side of the protocol on text lines and moves its simulated temperatures on.
 * Answer picks the channel from the first character, matches command and length, then either
 * formats a reply or stores a set point in the channel. Advance reads that stored state to choose
 * each channel's target. A line that fits no command gets an empty string and no error reply.
 */
#include "sim/module_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelvora {

namespace {

constexpr char CR = '\r';

// Hex digits of a set-point or limit magnitude, as the frames carry them.
bool ParseSignedHex(const std::string& signForm, const std::string& digits, std::int32_t& out) {
    if (digits.size() != 4)
        return false;
    char* end = nullptr;
    const long magnitude = std::strtol(digits.c_str(), &end, 16);
    // strtol stops at the first character it cannot use, so the end pointer shows whether all four
    // were consumed.
    if (end != digits.c_str() + 4)
        return false;
    // "A0" with "007D" gives -125; with another sign form it gives 125.
    out = static_cast<std::int32_t>(signForm == "A0" ? -magnitude : magnitude);
    return true;
}

} // namespace

ModuleModel::ModuleModel(const Settings& settings) : Config(settings) {
    for (auto& channel : Channels)
        channel.Temperature = settings.AmbientTemperature;
}

std::string ModuleModel::TemperatureReply(const Channel& channel) const {
    if (channel.SensorOpen)
        return std::string("X01?????") + CR;
    // Five characters of value text, six with a minus sign: "025.3", "-012.5".
    const double shown = std::fmin(std::fmax(channel.Temperature, -199.9), 999.9);
    char text[16];
    // The minus is written apart from the number because %05.1f would count it in the width,
    // giving "-12.5" instead of "-012.5".
    if (shown < 0)
        std::snprintf(text, sizeof text, "-%05.1f", -shown);
    else
        std::snprintf(text, sizeof text, "%05.1f", shown);
    return std::string("X01") + text + CR;
}

std::string ModuleModel::LimitReply(const char* command, std::int32_t tenths) {
    // Byte 3: sign flag, "A" for negative; bytes 5-8: magnitude in hex tenths.
    char text[16];
    // "R01" with -200 tenths becomes "R01A000C8"; the mask holds the magnitude to four digits.
    std::snprintf(text, sizeof text, "%s%c0%04X", command, tenths < 0 ? 'A' : '2',
                  static_cast<unsigned>(std::llabs(tenths) & 0xFFFF));
    return std::string(text) + CR;
}

double ModuleModel::SetPointFromP01(std::int32_t tenths) const {
    const double degrees = tenths / 10.0;
    const double threshold = Config.HeatCool ? 5.0 : 27.0;
    // With HeatCool on, 50 tenths is not above 5.0 and becomes 10.0 degrees, while 60 stays 6.0.
    return degrees > threshold ? degrees : degrees + 5.0;
}

std::string ModuleModel::Answer(const std::string& line) {
    if (line.size() < 4 || (line[0] != '*' && line[0] != '#'))
        return {};
    const std::size_t index = line[0] == '*' ? 0 : 1;
    if (static_cast<int>(index) >= Config.Channels)
        return {};
    Channel& channel = Channels[index];
    if (channel.Silent)
        return {};

    const std::string command = line.substr(1, 3);
    if (command == "X01" && line.size() == 4)
        return TemperatureReply(channel);
    if (command == "R01" && line.size() == 4)
        return LimitReply("R01", Config.LowerLimitTenths);
    if (command == "R02" && line.size() == 4)
        return LimitReply("R02", Config.UpperLimitTenths);
    if (command == "Z02" && line.size() == 4) {
        channel.ClosedDown = true;
        return std::string("Z02") + CR;
    }
    if ((command == "P01" || command == "P02") && line.size() == 10) {
        std::int32_t tenths = 0;
        if (!ParseSignedHex(line.substr(4, 2), line.substr(6, 4), tenths))
            return {};
        (command == "P01" ? channel.P01 : channel.P02) = tenths;
        channel.SetPointReceived = true;
        channel.ClosedDown = false;
        return command + CR;
    }
    return {};
}

void ModuleModel::Advance(std::uint32_t ms) {
    if (!Config.FollowSetPoint || ms == 0)
        return;
    // Exponential approach: with a 40 s constant, 40 s closes about 63% of the gap, and splitting
    // the time into several calls gives the same result.
    const double step = 1.0 - std::exp(-(ms / 1000.0) / Config.TimeConstantSeconds);
    for (auto& channel : Channels) {
        const double target = channel.SetPointReceived && !channel.ClosedDown
                                  ? SetPointFromP01(channel.P01)
                                  : Config.AmbientTemperature;
        channel.Temperature += (target - channel.Temperature) * step;
    }
}

} // namespace kelvora
