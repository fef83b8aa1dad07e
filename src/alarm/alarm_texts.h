#pragma once

#include "alarm/active_alarm.h"

#include <string>

namespace kelvora {

// The sentences an alarm is announced with. `celsius` is the reading that
// raised or cleared it, `threshold` the limit (or the set point).
std::string RaisedText(const AlarmId& id, double celsius = 0.0, double threshold = 0.0,
                       double band = 0.0, int seconds = 0);
std::string ClearedText(const AlarmId& id, double celsius = 0.0, double threshold = 0.0);
// The short name of an alarm, without its channel: "HIGH alarm", "link
// lost alarm".
std::string AlarmName(const AlarmId& id);
// The reached alarm when a new set point went out.
std::string SetPointChangedText(double previous);
// An alarm that was active when the operator turned it off.
std::string TurnedOffText(const AlarmId& id);

} // namespace kelvora
