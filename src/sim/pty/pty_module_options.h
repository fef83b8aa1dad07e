#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// The command line of kelvora-virtual-module.
struct PtyModuleOptions {
    int Channels = 2;
    bool HeatCool = true;
    // One line per received frame goes here when set.
    std::string LogPath;
    // Close the terminal when this many frames have come; 0 never.
    int VanishAfter = 0;
    // Receive and log, but never answer.
    bool Silent = false;
};

// The options, or nothing with `error` set to a line for the user.
std::optional<PtyModuleOptions> ParsePtyModuleOptions(const std::vector<std::string>& args,
                                                      std::string& error);

extern const char PtyModuleUsage[];

} // namespace kelvora
