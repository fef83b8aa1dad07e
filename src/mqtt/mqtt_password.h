#pragma once

#include <QString>

#include <optional>
#include <string>

namespace kelvora {

// The environment variable that may hold the broker password.
inline constexpr char MqttPasswordVariable[] = "KELVORA_MQTT_PASSWORD";

struct PasswordLookup {
    // Nothing when neither place holds one: the user connects without.
    std::optional<std::string> Password;
    // Why the password file may not be used, in a sentence; the run of
    // Kelvora with MQTT should stop there.
    QString Error;
    // Where the password came from, for the log: the variable's name or the
    // file's path. Never the password.
    QString Source;
};

// $XDG_CONFIG_HOME/kelvora/mqtt-password.
QString MqttPasswordPath();

// The broker password: `environmentValue` (KELVORA_MQTT_PASSWORD's value,
// null or empty when unset) first, else the first line of the file at
// `path`. The file must be a regular file of this user that its group and
// others can neither read nor write (chmod 600); a missing file is no
// error. A password never comes from the command line.
PasswordLookup FindMqttPassword(const char* environmentValue, const QString& path);

// Overwrites the text before it is freed, so the password does not linger
// in freed memory.
void WipeSecret(std::string& secret);

} // namespace kelvora
