#pragma once

#include <QString>

namespace kelvora {

// Where the control socket of a Kelvora lives: $XDG_RUNTIME_DIR/kelvora/control,
// or $XDG_RUNTIME_DIR/kelvora/NAME/control for the one started with a name.
struct ControlSocketPath {
    QString Path;
    // Said when XDG_RUNTIME_DIR is not set (or not an absolute path) and
    // Qt's runtime folder (/tmp/runtime-USER) stands in for it.
    QString Note;
    // Why there is no path: a name that is not a run name (ValidRunName),
    // or a path too long for a local socket. Path is then empty.
    QString Error;
};

// Finds the path; creates nothing but Qt's stand-in runtime folder.
ControlSocketPath LocateControlSocket(const QString& name = {});

} // namespace kelvora
