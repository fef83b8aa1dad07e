#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kelvora {

// The longest name, as --name takes it.
inline constexpr std::size_t MaxMqttName = 64;

// A name fit for topics and Home Assistant ids: 1 to 64 letters, digits,
// '-' and '_'.
bool ValidMqttName(std::string_view name);

// The name of a Kelvora that was given none: the host's first label with
// anything but letters, digits, '-' and '_' made '-', then '-' and the
// module's serial number ("lab3.example.org" gives "lab3-S9040401"), so
// Kelvoras on two machines never share topics.
std::string DefaultMqttName(std::string_view hostName, std::string_view serialNumber);

// --name when given, else DefaultMqttName for this machine and the module.
QString MqttName(const QString& nameOption);

} // namespace kelvora
