/*
 * Defines the alarms' log category, with debug messages off by default.
 */
#include "alarm/alarm_log.h"

namespace kelvora {

Q_LOGGING_CATEGORY(AlarmLog, "kelvora.alarm", QtInfoMsg)

} // namespace kelvora
