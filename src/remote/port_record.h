#pragma once

#include "remote/port_record_text.h"

#include <QString>

#include <vector>

namespace kelvora {

// This Kelvora's record of the port it holds, in PATH.port beside its
// control socket PATH, so that `kelvora --list` and the module chooser can
// say which module a running Kelvora has, and kelvora-cli which Kelvoras run
// (a run of the virtual module records no port and no node). The file stays locked (flock) for
// as long as the record stands, and the kernel lets go of that lock when the
// process ends however it ends: a record whose file is not locked is stale,
// so a crash leaves nothing that counts.
//
// Only the Kelvora that holds the control socket's claim writes here.
class HeldPortRecord {
public:
    explicit HeldPortRecord(QString socketPath);
    // Removes the record.
    ~HeldPortRecord();
    HeldPortRecord(const HeldPortRecord&) = delete;
    HeldPortRecord& operator=(const HeldPortRecord&) = delete;

    // Replaces the record whole; it appears already locked, with its text.
    // Empty, or why not in a sentence that names the file.
    QString Write(const PortRecord& record);
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

struct RunningKelvora {
    // Its run name; empty for the Kelvora without one.
    QString Name;
    PortRecord Port;
};

// The Kelvoras of this user that hold a port now, from the records in the
// control sockets' folder (`$XDG_RUNTIME_DIR/kelvora`): the unnamed one's
// beside its socket, a named one's in the folder of its name. Stale and
// unreadable records are passed over.
std::vector<RunningKelvora> FindRunningKelvoras(const QString& socketFolder);

} // namespace kelvora
