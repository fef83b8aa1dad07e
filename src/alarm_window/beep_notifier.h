#pragma once

#include "alarm/alarm_notifier.h"

namespace kelvora {

// The window's beep when an alarm is raised (not when it clears).
class BeepNotifier final : public AlarmNotifier {
public:
    void Notify(const AlarmChange& change) override;
};

} // namespace kelvora
