#pragma once

#include <QLoggingCategory>

namespace kelvora {

// The MQTT bridge's notes: connecting, the connection lost and retried,
// requests refused. Never the password. "kelvora.mqtt.info=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(MqttLog)

} // namespace kelvora
