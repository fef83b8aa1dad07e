#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

namespace kelvora {

// This Kelvora's hold on a control socket path, so that no second one serves
// there. Claim makes the socket's folders private (0700), takes the lock
// file beside the socket (PATH.lock; a lock whose process has died is taken
// over), makes sure nobody answers on the socket, and removes a stale socket
// file. The lock is held until the claim is released or destroyed.
class ControlSocketClaim {
public:
    ControlSocketClaim() = default;
    ~ControlSocketClaim();
    ControlSocketClaim(const ControlSocketClaim&) = delete;
    ControlSocketClaim& operator=(const ControlSocketClaim&) = delete;

    // Empty when the path is ours to listen on; else why not, in a sentence
    // that names the path.
    QString Claim(const QString& socketPath);
    void Release();

private:
    std::unique_ptr<QLockFile> m_lock;
};

// The run name of the Kelvora that is process `pid` of this machine, by the
// claims' lock files in the control sockets' folder (`$XDG_RUNTIME_DIR/
// kelvora`): empty for the one without a name; none when no claim there is
// that process's.
std::optional<QString> ClaimedRunName(const QString& socketFolder, qint64 pid);

} // namespace kelvora
