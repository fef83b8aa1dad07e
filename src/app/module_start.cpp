/*
 * Works out which module a run uses and words it for the operator. PlanModuleStart lists the
 * attached modules, has PlanModule plan from them and the port option, then adds the model named
 * with --model. The two text functions turn the plan or the list into text to print.
 */
#include "app/module_start.h"

#include "controller/product.h"
#include "modules/module_list_output.h"

#include <cstdio>

namespace kelvora {

ModuleStart PlanModuleStart(const Options& options) {
    ModuleStart start;
    if (options.Simulate)
        return start;
    if (auto modules = FindAttachedModules())
        start.Modules = std::move(*modules);
    start.Plan = PlanModule(options.Port, start.Modules);
    if (options.NamedHeater) {
        // Listed, and so shown and recorded, as named by the operator, never
        // as if the module had said it.
        start.Plan.Choice.PathProduct = *options.NamedHeater
                                            ? "Heater Module (named by --model)"
                                            : "Heat/Cool Module (named by --model)";
        // ParseCommandLine refuses --model with a USB port name, so this concerns a device path
        // that turned out to belong to a module on a known USB port.
        if (!start.Plan.KnownPort.empty())
            std::fprintf(stderr,
                         "kelvora: --model is not used: %s is the module on USB port %s, which "
                         "names its own model\n",
                         options.Port.toLocal8Bit().constData(), start.Plan.KnownPort.c_str());
    }
    return start;
}

QString WhereTheModuleIs(const ModulePlan& plan) {
    // The USB port goes before the path when the plan holds both.
    if (!plan.Choice.UsbPort.empty())
        return QStringLiteral("USB port %1").arg(QString::fromStdString(plan.Choice.UsbPort));
    if (!plan.Choice.Path.empty())
        return QString::fromLocal8Bit(plan.Choice.Path.c_str());
    return QStringLiteral("USB serial number %1").arg(QString::fromLatin1(ModuleSerialNumber));
}

QString ChooseWithPortText(const std::vector<AttachedModule>& modules) {
    return QStringLiteral("kelvora: %1 modules are attached; choose one with --port PORT "
                          "(the first column):\n")
               .arg(modules.size()) +
           ModuleListText(modules);
}

} // namespace kelvora
