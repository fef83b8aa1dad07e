#pragma once

#include "app/options.h"
#include "modules/attached_modules.h"
#include "modules/module_plan.h"

#include <QString>

#include <vector>

namespace kelvora {

// What the start-up knows about the module before the run begins: the
// modules attached (none with --simulate, or when udev cannot be reached:
// then the run looks for its module as it always did) and the plan.
struct ModuleStart {
    std::vector<AttachedModule> Modules;
    ModulePlan Plan;
};

ModuleStart PlanModuleStart(const Options& options);

// Where a run waits for its module, for the line a run without a window
// prints: "the USB port 1-2", "/dev/kelvora", "the USB serial number ...".
QString WhereTheModuleIs(const ModulePlan& plan);

// The refusal of a run without a window that cannot ask which of several
// modules to run: the sentence and the list.
QString ChooseWithPortText(const std::vector<AttachedModule>& modules);

} // namespace kelvora
