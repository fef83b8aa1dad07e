// Who has a serial port: its lock file, or the processes that have it open.
#include "link/serial/port_holder.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QString>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

namespace kelvora {

namespace {

bool Alive(std::int64_t pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The program's name as the kernel has it, for a process that left none.
std::string CommandName(std::int64_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.readLine(64).trimmed().toStdString();
}

// The lock's name for the port, as the lockers make it: the path without
// "/dev/", each '/' a '_' ("LCK..ttyUSB0", "LCK.._tmp_module").
std::optional<PortHolder> LockOwner(const std::string& path) {
    QString name = QString::fromLocal8Bit(path.c_str());
    if (name.startsWith(QStringLiteral("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : {"/var/lock", "/run/lock"}) {
        const QLockFile lock(QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name);
        qint64 pid = 0;
        QString host, program;
        if (lock.getLockInfo(&pid, &host, &program) && Alive(pid))
            return PortHolder{pid, program.isEmpty() ? CommandName(pid) : program.toStdString()};
    }
    return std::nullopt;
}

// A process (of this user: others' descriptors are not to be read) with a
// descriptor on the same device as `path`.
std::optional<PortHolder> OpenedBy(const std::string& path) {
    struct stat port {};
    if (::stat(path.c_str(), &port) != 0 || !S_ISCHR(port.st_mode))
        return std::nullopt;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& process : processes) {
        bool number = false;
        const std::int64_t pid = process.toLongLong(&number);
        if (!number)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            struct stat open {};
            if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &open) == 0 &&
                S_ISCHR(open.st_mode) && open.st_rdev == port.st_rdev)
                return PortHolder{pid, CommandName(pid)};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PortHolder> FindPortHolder(const std::string& path) {
    if (std::optional<PortHolder> owner = LockOwner(path))
        return owner;
    return OpenedBy(path);
}

} // namespace kelvora
