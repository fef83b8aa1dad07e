/*
 * Lists the instances found under a socket folder, adding to each the page address and state read
 * from small record files. Those record paths derive from the instance's socket path, so that is
 * built first.
 */
#include "host_runs/host_runs.h"

#include "host_runs/small_file.h"
#include "remote/control_socket_path.h"
#include "web/http_url_record.h"

#include <QDir>
#include <QFileInfo>

namespace kelvora {

std::vector<HostRun> FindHostRuns(const QString& socketFolder) {
    std::vector<HostRun> runs;
    const QDir folder(socketFolder);
    for (RunningKelvora& running : FindRunningKelvoras(socketFolder)) {
        HostRun run;
        run.Name = std::move(running.Name);
        run.Port = std::move(running.Port);
        // An unnamed run has its socket directly in the folder; one named "lab" has it at
        // "lab/control".
        run.SocketPath = folder.filePath(
            run.Name.isEmpty() ? QStringLiteral("control") : run.Name + QStringLiteral("/control"));
        // A record that cannot be read leaves its field at the default, and the run is still
        // listed.
        if (const std::optional<QByteArray> text =
                ReadSmallOwnFile(HttpUrlRecordPath(run.SocketPath), MaxHttpUrlRecordBytes))
            run.PageUrl = HttpUrlRecordText(*text);
        if (const std::optional<QByteArray> text =
                ReadSmallOwnFile(RunStateRecordPath(run.SocketPath), MaxRunStateRecordBytes))
            run.State = ReadRunStateRecord(*text);
        runs.push_back(std::move(run));
    }
    return runs;
}

QString HostRunsFolder() {
    const ControlSocketPath socket = LocateControlSocket();
    return socket.Path.isEmpty() ? QString() : QFileInfo(socket.Path).absolutePath();
}

} // namespace kelvora
