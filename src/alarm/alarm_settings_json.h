#pragma once

#include "alarm/alarm_settings.h"

#include <QJsonObject>

namespace kelvora {

// The alarm settings as the web API and MQTT give them, temperatures in °C:
//   {"channels": [{"channel": 1, "high": {"on": true, "celsius": 40.0},
//                  "low": {"on": false, "celsius": 5.0}, "sensorOpen": true},
//                 {"channel": 2, ...}],
//    "hysteresis": 0.5, "reached": {"on": false, "band": 1.0, "seconds": 60},
//    "linkLost": true, "notResponding": false}
// POST /api/alarms takes the same form with any member left out.
QJsonObject AlarmSettingsJson(const AlarmSettings& settings);

} // namespace kelvora
