#pragma once

#include "mqtt/broker_url.h"
#include "run_name/run_name.h"

#include <QString>

#include <optional>
#include <string>

namespace kelvora {

// Everything the MQTT bridge needs to connect: the broker, this Kelvora's
// name, and the password (which no log line ever shows).
struct MqttSettings {
    BrokerUrl Broker;
    // Topics are kelvora/<Name>/...; Home Assistant ids derive from it.
    std::string Name;
    std::optional<std::string> Password;
    // The program's version, for Home Assistant's device and origin blocks.
    std::string Version;
};

struct MqttSetup {
    std::optional<MqttSettings> Settings;
    // Why MQTT cannot start, in a sentence for standard error.
    QString Error;
};

// --mqtt as given and the run's name (see MqttName), with the password from
// KELVORA_MQTT_PASSWORD or $XDG_CONFIG_HOME/kelvora/mqtt-password. A
// password is looked for only when the URL names a user.
MqttSetup MqttSetupFromOptions(const QString& urlOption, const RunName& runName,
                               const std::string& version);

} // namespace kelvora
