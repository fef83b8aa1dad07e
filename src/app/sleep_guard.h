#pragma once

#include "run/run_observer.h"

namespace kelvora {

class SleepInhibitor;

// Holds the sleep inhibitor lock while the run has a real module open, and
// lets it go when the module is lost or the run ends.
class SleepGuard final : public RunObserver {
public:
    explicit SleepGuard(SleepInhibitor& inhibitor) : m_inhibitor(inhibitor) {}
    void OnLinkState(LinkState state) override;

private:
    SleepInhibitor& m_inhibitor;
};

} // namespace kelvora
