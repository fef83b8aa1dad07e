/*
 * Works out the name used on the broker: a given name passes through unchanged, while otherwise
 * the machine's host name is cleaned, cut to length and joined to a suffix.
 */
#include "mqtt/mqtt_name.h"

#include "controller/product.h"

#include <QSysInfo>

namespace kelvora {

namespace {

bool HostCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

std::string DefaultMqttName(std::string_view hostName, std::string_view suffix) {
    std::string host(hostName.substr(0, hostName.find('.')));
    for (char& c : host)
        if (!HostCharacter(c))
            c = '-';
    if (host.empty())
        host = "kelvora";
    const std::string tail = "-" + std::string(suffix);
    // Only the host part gives way, so the suffix stays whole. A tail as long as the limit or
    // longer leaves no host characters, and the result may then still exceed the limit.
    if (host.size() + tail.size() > MaxRunNameLength)
        host.resize(MaxRunNameLength > tail.size() ? MaxRunNameLength - tail.size() : 0);
    return host + tail;
}

QString MqttName(const RunName& runName) {
    if (runName.Source == RunNameSource::Given)
        return QString::fromStdString(runName.Text);
    const std::string suffix =
        runName.Source == RunNameSource::Port ? runName.Text : std::string(ModuleSerialNumber);
    return QString::fromStdString(
        DefaultMqttName(QSysInfo::machineHostName().toStdString(), suffix));
}

} // namespace kelvora
