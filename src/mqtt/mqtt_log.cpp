/*
 * Defines the bridge's logging category, with debug messages off by default.
 */
#include "mqtt/mqtt_log.h"

namespace kelvora {

Q_LOGGING_CATEGORY(MqttLog, "kelvora.mqtt", QtInfoMsg)

} // namespace kelvora
