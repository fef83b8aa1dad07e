#pragma once

#include "host_runs/run_state_record.h"
#include "remote/port_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelvora {

// A Kelvora of this user that runs now on this machine.
struct HostRun {
    // Its run name; empty for the one without a name.
    QString Name;
    PortRecord Port;
    // Its control socket.
    QString SocketPath;
    // Its web page's address ("http://127.0.0.1:8251/"); none without --http.
    std::optional<QString> PageUrl;
    // What it shows; none before it first said (or from a Kelvora of an
    // earlier version, which keeps no such record).
    std::optional<RunStateRecord> State;
};

// The runs whose port records are held in the control sockets' folder
// `socketFolder` (FindRunningKelvoras: a run that ended, or crashed, is not
// among them), the unnamed one first and the named ones by name, each with
// the address and state records beside its socket. Reads a few small files
// a run; asks no run anything.
std::vector<HostRun> FindHostRuns(const QString& socketFolder);

// The control sockets' folder of this user ($XDG_RUNTIME_DIR/kelvora), or
// empty when there is none to be had.
QString HostRunsFolder();

} // namespace kelvora
