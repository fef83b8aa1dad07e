#pragma once

#include "alarm/alarm_notifier.h"

namespace kelvora {

// Without a window an alarm is a line in the kelvora.alarm log (standard
// error, the journal under systemd) in place of a beep.
class LogNotifier final : public AlarmNotifier {
public:
    void Notify(const AlarmChange& change) override;
};

} // namespace kelvora
