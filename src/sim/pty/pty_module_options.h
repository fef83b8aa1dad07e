#pragma once

#include "sim/module_model.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// The module itself during one life, from plugging in to vanishing.
struct ModuleOptions {
    int Channels = 2;
    bool HeatCool = true;
    // The set-point limits the module reports, in tenths of a degree.
    std::int32_t LowerLimitTenths = ModuleModel::Settings{}.LowerLimitTenths;
    std::int32_t UpperLimitTenths = ModuleModel::Settings{}.UpperLimitTenths;
    // Close the terminal when this many frames have come in this life; 0 never.
    int VanishAfter = 0;
    // Receive and log, but never answer.
    bool Silent = false;
};

// The command line of kelvora-virtual-module.
struct PtyModuleOptions {
    ModuleOptions Module;
    // The module after each comeback: --replug-with's options on the
    // defaults, or else the first module's options without its vanishing.
    ModuleOptions Returning;
    // One line per received frame goes here when set.
    std::string LogPath;
    // A symbolic link kept pointing at the current terminal when set.
    std::string LinkPath;
    // How long a vanished module stays gone before it comes back on a new
    // terminal; 0: vanishing ends the program.
    std::chrono::milliseconds ReplugAfter{0};
    // --help: the options are shown and nothing runs.
    bool Help = false;
};

// The options, or nothing with `error` set to a line for the user.
std::optional<PtyModuleOptions> ParsePtyModuleOptions(const std::vector<std::string>& args,
                                                      std::string& error);

// What --help shows.
std::string PtyModuleHelp();

} // namespace kelvora
