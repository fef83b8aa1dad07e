/*
 * Claims a control socket path for one process and, in the other direction, finds the run name
 * under which a given process holds a claim. A claim goes through the folder, the lock file, a
 * probe connection and the removal of a leftover socket file, in that order, and the object keeps
 * the lock only when all of them succeeded. Both directions find the lock file by appending
 * ".lock" to the socket path, so that rule must change in both together.
 */
#include "remote/control_socket_claim.h"

#include "remote/remote_log.h"
#include "run_name/run_name.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>

#include <unistd.h>

namespace kelvora {

namespace {

// How long a live Kelvora may take to accept the probe's connection.
constexpr int ProbeTimeoutMs = 1000;

QString AlreadyRunning(const QString& path) {
    return QStringLiteral("Kelvora is already running with its control socket at %1; close it "
                          "first, or start this one with --name NAME to run both")
        .arg(path);
}

// Qt reports the current user's rights beside the owner's, so both sets are needed for the
// equality test in MakePrivateFolder to recognise 0700.
const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// Creates `folder` with its missing parents, each private (0700), and makes
// sure `folder` is the user's own and private: it alone guards the socket.
QString MakePrivateFolder(const QString& folder) {
    QStringList missing;
    // Climbs until something exists. With only /run/user/1000 there, a folder of
    // /run/user/1000/kelvora/lab gives kelvora first and kelvora/lab second, the order mkdir needs
    // since it makes one level at a time.
    for (QString at = folder; !QFileInfo::exists(at); at = QFileInfo(at).absolutePath())
        missing.prepend(at);
    for (const QString& created : missing) {
        // Another Kelvora starting at the same moment may make it first.
        const bool made = QDir().mkdir(created);
        if ((made && !QFile::setPermissions(created, OwnerOnly)) ||
            (!made && !QFileInfo(created).isDir()))
            return QStringLiteral("cannot create the folder %1 for the control socket")
                .arg(created);
    }
    const QFileInfo info(folder);
    if (!info.isDir() || info.ownerId() != ::geteuid())
        return QStringLiteral("%1, the control socket's folder, is not a folder of this user")
            .arg(folder);
    if (info.permissions() != OwnerOnly && !QFile::setPermissions(folder, OwnerOnly))
        return QStringLiteral("cannot make %1, the control socket's folder, private (0700)")
            .arg(folder);
    return {};
}

} // namespace

ControlSocketClaim::~ControlSocketClaim() {
    Release();
}

QString ControlSocketClaim::Claim(const QString& socketPath) {
    // Claiming the same path again would otherwise meet this object's own lock and report it as
    // another Kelvora. It also means that a failed Claim leaves no earlier claim standing.
    Release();
    if (const QString error = MakePrivateFolder(QFileInfo(socketPath).absolutePath());
        !error.isEmpty())
        return error;

    auto lock = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
    // A Kelvora may run for months: only a dead process makes a lock stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return AlreadyRunning(socketPath);
        return QStringLiteral("cannot create the lock file %1.lock for the control socket")
            .arg(socketPath);
    }
    // Something that answers without holding the lock is not stale either.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(ProbeTimeoutMs)) {
        probe.abort();
        return AlreadyRunning(socketPath);
    }
    if (QFileInfo::exists(socketPath)) {
        if (!QFile::remove(socketPath))
            return QStringLiteral("cannot remove the stale control socket %1").arg(socketPath);
        qCInfo(RemoteLog).noquote() << "removed the stale control socket" << socketPath;
    }
    // The claim lasts from here on. On each earlier return the local lock is destroyed, which
    // gives up the lock file again.
    m_lock = std::move(lock);
    return {};
}

void ControlSocketClaim::Release() {
    m_lock.reset();
}

std::optional<QString> ClaimedRunName(const QString& socketFolder, qint64 pid) {
    const QDir folder(socketFolder);
    const auto claimedBy = [pid](const QString& socketPath) {
        qint64 holder = 0;
        QString host;
        QString application;
        // Reads the lock file without trying to take the lock. The host is compared too, as a
        // process number means something on one machine only.
        return QLockFile(socketPath + QStringLiteral(".lock"))
                   .getLockInfo(&holder, &host, &application) &&
               holder == pid && host == QSysInfo::machineHostName();
    };
    // An engaged but empty result, the unnamed run, which callers must tell apart from nullopt.
    if (claimedBy(folder.filePath(QStringLiteral("control"))))
        return QString();
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        if (ValidRunName(name.toStdString()) &&
            claimedBy(folder.filePath(name + QStringLiteral("/control"))))
            return name;
    return std::nullopt;
}

} // namespace kelvora
