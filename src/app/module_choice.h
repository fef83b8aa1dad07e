#pragma once

#include <QString>

#include <functional>

namespace kelvora {

class ModuleChooser;

// The port the operator chose last time, for the chooser to preselect.
QString LastChosenPort();

// Opens `chooser` and returns at once. Once it has closed, and not inside
// it: with a module chosen, remembers its port for next time and calls
// `start` with it; otherwise calls `cancelled`.
void ChooseModuleThenStart(ModuleChooser& chooser, std::function<void(const QString&)> start,
                           std::function<void()> cancelled);

} // namespace kelvora
