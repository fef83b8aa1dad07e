/*
 * Decides before the run which module it is for, and puts that decision into words: the scanned
 * list and the --port text become a plan, from which a waiting run names its place, or the list is
 * printed when the operator has to choose.
 */
#include "app/module_start.h"

#include "controller/product.h"
#include "modules/module_list_output.h"

namespace kelvora {

ModuleStart PlanModuleStart(const Options& options) {
    ModuleStart start;
    if (options.Simulate)
        return start;
    if (auto modules = FindAttachedModules())
        start.Modules = std::move(*modules);
    start.Plan = PlanModule(options.Port, start.Modules);
    return start;
}

QString WhereTheModuleIs(const ModulePlan& plan) {
    // The order matters: a USB port wins over a device path, and the serial number remains when
    // the plan has neither.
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
