/*
 * Turns the port option and the list of attached modules into a plan for finding the module, which
 * a later choice can overwrite and from which the facts for the run's name are read.
 */
#include "modules/module_plan.h"

#include "run_name/usb_port_name.h"

namespace kelvora {

ModulePlan PlanModule(const QString& portOption, const std::vector<AttachedModule>& modules) {
    ModulePlan plan;
    plan.ModulesAttached = modules.size();
    const std::string port = portOption.toStdString();
    if (IsUsbPortName(port)) {
        plan.Choice.UsbPort = port;
        plan.KnownPort = port;
        plan.PortChosen = true;
        return plan;
    }
    if (!portOption.isEmpty()) {
        plan.Choice.Path = portOption.toLocal8Bit().toStdString();
        // With no match KnownPort stays empty, but the path is still what the driver gets.
        for (const AttachedModule& module : modules)
            if (!module.Node.isEmpty() && SameNode(module.Node.toStdString(), plan.Choice.Path))
                plan.KnownPort = module.Port.toStdString();
        return plan;
    }
    if (modules.size() == 1)
        plan.KnownPort = modules.front().Port.toStdString();
    // Without an option, one module fills KnownPort, two set NeedsChoice, and none does neither.
    plan.NeedsChoice = modules.size() > 1;
    return plan;
}

ModulePlan WithChosenPort(ModulePlan plan, const QString& port) {
    plan.Choice = {{}, port.toStdString(), {}};
    plan.KnownPort = plan.Choice.UsbPort;
    plan.PortChosen = true;
    plan.NeedsChoice = false;
    return plan;
}

RunNameFacts NameFacts(const ModulePlan& plan, const QString& nameOption) {
    return {nameOption.toStdString(), plan.KnownPort, plan.PortChosen, plan.ModulesAttached};
}

} // namespace kelvora
