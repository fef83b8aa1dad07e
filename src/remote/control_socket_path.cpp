/*
 * Turns an optional run name into the full path of the control socket, without touching the socket
 * itself. The result is built in steps: check the name, choose the runtime folder, append the
 * fixed parts, then check the length. A caller must look at Error first, since Note can be filled
 * in along with either a path or an error.
 */
#include "remote/control_socket_path.h"

#include "run_name/run_name.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/un.h>

namespace kelvora {

ControlSocketPath LocateControlSocket(const QString& name) {
    ControlSocketPath where;
    if (!name.isEmpty() && !ValidRunName(name.toStdString())) {
        where.Error =
            QStringLiteral("the name '%1' is not %2").arg(name, QString::fromLatin1(RunNameForm));
        return where;
    }
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative folder would mean a different socket for each working directory, so it is treated
    // like an unset one.
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        // Qt makes /tmp/runtime-USER, private to the user, in its place.
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        where.Note = QStringLiteral("XDG_RUNTIME_DIR is not set to a folder; the control socket "
                                    "is in %1 instead")
                         .arg(runtime);
    }
    QString path = QDir::cleanPath(runtime) + QStringLiteral("/kelvora/");
    if (!name.isEmpty())
        path += name + QStringLiteral("/");
    path += QStringLiteral("control");
    // The path and its terminating zero must fit sockaddr_un.
    constexpr qsizetype MaxPathBytes = sizeof(sockaddr_un::sun_path) - 1;
    // Measured in encoded bytes, not characters: in UTF-8 an "é" takes two.
    if (QFile::encodeName(path).size() > MaxPathBytes) {
        where.Error = QStringLiteral("the control socket path %1 is longer than the %2 bytes a "
                                     "local socket allows")
                          .arg(path)
                          .arg(MaxPathBytes);
        return where;
    }
    where.Path = path;
    return where;
}

} // namespace kelvora
