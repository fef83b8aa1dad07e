#include "mqtt/mqtt_settings.h"

#include "mqtt/mqtt_name.h"
#include "mqtt/mqtt_password.h"

#include <cstdlib>

namespace kelvora {

MqttSetup MqttSetupFromOptions(const QString& urlOption, const QString& nameOption,
                               const std::string& version) {
    MqttSetup setup;
    const BrokerUrlResult url = ParseBrokerUrl(urlOption.toStdString());
    if (!url.Url) {
        setup.Error = QString::fromStdString(url.Error);
        return setup;
    }
    const std::string name = MqttName(nameOption).toStdString();
    if (!ValidMqttName(name)) {
        setup.Error = QStringLiteral("The MQTT name '%1' must be 1 to 64 letters, digits, - and _.")
                          .arg(QString::fromStdString(name));
        return setup;
    }
    MqttSettings settings;
    settings.Broker = *url.Url;
    settings.Name = name;
    settings.Version = version;
    if (!settings.Broker.User.empty()) {
        PasswordLookup password =
            FindMqttPassword(std::getenv(MqttPasswordVariable), MqttPasswordPath());
        if (!password.Error.isEmpty()) {
            setup.Error = password.Error;
            return setup;
        }
        settings.Password = std::move(password.Password);
    }
    setup.Settings = std::move(settings);
    return setup;
}

} // namespace kelvora
