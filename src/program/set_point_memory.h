#pragma once

#include "program/set_point_memory_file.h"
#include "run/module_run.h"
#include "run/subscription.h"

#include <cstdint>
#include <optional>

namespace kelvora {

// Keeps the set point the module last got (its frames went out to a module
// that was there), whoever sent it, in the run's file, so that the next start
// can send it again. A file that cannot be written is said once in the run's
// log (it costs only the next start's set point).
class SetPointMemory final : private RunObserver {
public:
    SetPointMemory(ModuleRun& run, const SetPointMemoryFile& file);

private:
    void OnSetPointSent(const SetPoint& point) override;

    ModuleRun& m_run;
    const SetPointMemoryFile& m_file;
    Subscription m_subscription;
    std::optional<std::int64_t> m_saved;
    bool m_failureTold = false;
};

} // namespace kelvora
