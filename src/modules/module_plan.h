#pragma once

#include "link/serial/serial_port_driver.h"
#include "modules/attached_modules.h"
#include "run_name/run_name.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace kelvora {

// How a run is to find its module, from --port and the modules attached at
// start-up.
struct ModulePlan {
    // For the driver: --port as a path, or the USB port named or chosen.
    // Both empty: the module with the serial number, wherever it is.
    SerialPortChoice Choice;
    // The USB port of the module the run expects to open, when known: the
    // one chosen, the one behind the path, or the only one attached.
    std::string KnownPort;
    // --port named the USB port, or the operator chose it.
    bool PortChosen = false;
    std::size_t ModulesAttached = 0;
    // Several modules and no --port: someone must choose one first.
    bool NeedsChoice = false;
};

// `portOption` is a USB port's name ("1-2") or else a path, as --port takes
// it; empty when not given.
ModulePlan PlanModule(const QString& portOption, const std::vector<AttachedModule>& modules);

// The plan once `port` was chosen among the modules.
ModulePlan WithChosenPort(ModulePlan plan, const QString& port);

// What the run's name follows from (see ChooseRunName).
RunNameFacts NameFacts(const ModulePlan& plan, const QString& nameOption);

} // namespace kelvora
