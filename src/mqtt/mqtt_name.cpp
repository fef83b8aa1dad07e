#include "mqtt/mqtt_name.h"

#include "controller/product.h"

#include <QSysInfo>

namespace kelvora {

namespace {

bool NameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

bool ValidMqttName(std::string_view name) {
    if (name.empty() || name.size() > MaxMqttName)
        return false;
    for (const char c : name)
        if (!NameCharacter(c))
            return false;
    return true;
}

std::string DefaultMqttName(std::string_view hostName, std::string_view serialNumber) {
    std::string host(hostName.substr(0, hostName.find('.')));
    for (char& c : host)
        if (!NameCharacter(c))
            c = '-';
    if (host.empty())
        host = "kelvora";
    const std::string suffix = "-" + std::string(serialNumber);
    if (host.size() + suffix.size() > MaxMqttName)
        host.resize(MaxMqttName > suffix.size() ? MaxMqttName - suffix.size() : 0);
    return host + suffix;
}

QString MqttName(const QString& nameOption) {
    if (!nameOption.isEmpty())
        return nameOption;
    return QString::fromStdString(
        DefaultMqttName(QSysInfo::machineHostName().toStdString(), ModuleSerialNumber));
}

} // namespace kelvora
