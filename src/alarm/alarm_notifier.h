#pragma once

#include "alarm/active_alarm.h"

namespace kelvora {

// Someone told when an alarm is raised or cleared: the desktop's
// notifications, the window's beep, a log line. The engine tells each in
// turn; a notifier must not wait for anyone (the run goes on meanwhile).
class AlarmNotifier {
public:
    virtual ~AlarmNotifier() = default;
    virtual void Notify(const AlarmChange& change) = 0;
};

} // namespace kelvora
