#pragma once

#include "modules/attached_modules.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kelvora {

// One line a module, in columns: port, node ("-" when none), model, use,
// and the page of the Kelvora on it when one of them serves a page.
//   1-1  /dev/ttyUSB0  Heat/Cool Module  in use by 1-1  http://127.0.0.1:8250/
//   1-2  /dev/ttyUSB1  Heater Module     free
QString ModuleListText(const std::vector<AttachedModule>& modules);

// The same as one JSON object and a newline:
// {"modules":[{"port":"1-1","node":"/dev/ttyUSB0","model":"Heat/Cool Module",
//   "in_use":true,"run_name":"1-1","url":"http://127.0.0.1:8250/"}, ...]}; "node" is
// null when there is none, "run_name" null when the module is free or its
// Kelvora has no name, "url" null without a page.
QByteArray ModuleListJson(const std::vector<AttachedModule>& modules);

} // namespace kelvora
