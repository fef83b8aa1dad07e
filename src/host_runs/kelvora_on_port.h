#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kelvora {

// A Kelvora of this user that listens on a TCP port.
struct TcpPortHolder {
    // Its run name; empty for the one without a name.
    QString Name;
    qint64 Pid = 0;
};

// The running Kelvora (by its records in the control sockets' folder
// `socketFolder`, and its claim's process) whose process listens on TCP port
// `port`; none when nobody does, or some other program (or another user's).
// The claim of a run is taken before its web page listens, so a Kelvora that
// has just taken the port is found too.
std::optional<TcpPortHolder> KelvoraListeningOn(const QString& socketFolder, quint16 port);

} // namespace kelvora
