#pragma once

#include "run_name/run_name.h"

#include <QString>

#include <string>
#include <string_view>

namespace kelvora {

// The default name of a Kelvora on a broker: the host's first label with
// anything but letters, digits, '-' and '_' made '-', then '-' and `suffix`
// ("lab3.example.org" and "S9040401" give "lab3-S9040401"), shortened to a
// run name's length from the host's end, so Kelvoras on two machines never
// share topics.
std::string DefaultMqttName(std::string_view hostName, std::string_view suffix);

// The run's name on the broker: a name given with --name as it is; a port's
// name after this machine's host name ("lab3-1-2"); with no name, the host
// name and the module's serial number.
QString MqttName(const RunName& runName);

} // namespace kelvora
