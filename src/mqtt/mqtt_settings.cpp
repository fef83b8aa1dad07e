/*
 * Turns the MQTT option and the run's name into either complete settings or one error sentence,
 * never both. The URL, the name and the password are handled in that order and the first failure
 * ends the work, so neither the environment nor the password file is consulted for a URL or name
 * already refused.
 */
#include "mqtt/mqtt_settings.h"

#include "mqtt/mqtt_name.h"
#include "mqtt/mqtt_password.h"

#include <cstdlib>

namespace kelvora {

MqttSetup MqttSetupFromOptions(const QString& urlOption, const RunName& runName,
                               const std::string& version) {
    MqttSetup setup;
    const BrokerUrlResult url = ParseBrokerUrl(urlOption.toStdString());
    if (!url.Url) {
        setup.Error = QString::fromStdString(url.Error);
        return setup;
    }
    const std::string name = MqttName(runName).toStdString();
    if (!ValidRunName(name)) {
        setup.Error = QStringLiteral("The MQTT name '%1' must be %2.")
                          .arg(QString::fromStdString(name), QString::fromLatin1(RunNameForm));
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
        // Finding no password is not an error: the user name is kept and Password stays empty.
        settings.Password = std::move(password.Password);
    }
    setup.Settings = std::move(settings);
    return setup;
}

} // namespace kelvora
