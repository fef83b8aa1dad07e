/*
 * Joins two views of a listening port: the kernel's tables give the inodes of its sockets, and
 * each run's lock file gives a process whose descriptors are searched for one of them.
 */
#include "host_runs/kelvora_on_port.h"

#include "host_runs/tcp_listeners.h"
#include "remote/port_record.h"

#include <QDir>
#include <QLockFile>
#include <QSysInfo>

namespace kelvora {

std::optional<TcpPortHolder> KelvoraListeningOn(const QString& socketFolder, quint16 port) {
    const std::vector<std::uint64_t> inodes = ListeningInodes(port);
    if (inodes.empty())
        return std::nullopt;
    const QDir folder(socketFolder);
    for (const RunningKelvora& run : FindRunningKelvoras(socketFolder)) {
        const QString socket = folder.filePath(
            run.Name.isEmpty() ? QStringLiteral("control") : run.Name + QStringLiteral("/control"));
        // The claim's lock file names the process that holds the socket.
        qint64 pid = 0;
        QString host;
        QString application;
        // A pid means something only on the machine that recorded it, so the host name is compared
        // before the pid is looked up here.
        if (QLockFile(socket + QStringLiteral(".lock")).getLockInfo(&pid, &host, &application) &&
            host == QSysInfo::machineHostName() && ProcessHoldsSocket(pid, inodes))
            return TcpPortHolder{run.Name, pid};
    }
    return std::nullopt;
}

} // namespace kelvora
