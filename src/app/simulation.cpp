/*
 * Builds the virtual module from the options, which decide its channel count and whether it poses
 * as a heater or a heat/cool module, each with its own description and limits.
 */
#include "app/simulation.h"

#include "controller/product.h"

namespace kelvora {

std::unique_ptr<VirtualModule> MakeSimulatedModule(TickSource& ticks, const Options& options) {
    ModuleModel::Settings settings;
    settings.Channels = options.SimulatedChannels;
    // Without a named choice it is a heat/cool module.
    const bool heater = options.NamedHeater.value_or(false);
    settings.HeatCool = !heater;
    settings.FollowSetPoint = true;
    std::string description;
    if (heater) {
        description = "Heater Module";
        // -199.9 °C: no usable lower limit, so only the first parameter is sent.
        settings.LowerLimitTenths = -1999;
        settings.UpperLimitTenths = 1500;
    } else {
        description = "Heat/Cool Module";
        // Limits are in tenths of a degree: -200 is -20.0 °C, 1000 is 100.0 °C.
        settings.LowerLimitTenths = -200;
        settings.UpperLimitTenths = 1000;
    }
    auto module = std::make_unique<VirtualModule>(
        ticks, settings, std::vector<VirtualModule::UsbDevice>{{description, ModuleSerialNumber}});
    module->Model.Channels[1].Temperature = 19.8;
    return module;
}

} // namespace kelvora
