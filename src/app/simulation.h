#pragma once

#include "app/options.h"
#include "clock/tick_source.h"
#include "sim/virtual_module.h"

#include <memory>

namespace kelvora {

// The virtual module the program runs against with --simulate: attached,
// answering, and with temperatures that drift toward the set point.
std::unique_ptr<VirtualModule> MakeSimulatedModule(TickSource& ticks, const Options& options);

} // namespace kelvora
