#include "remote/port_record.h"

#include "run_name/run_name.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace kelvora {

namespace {

QString RecordPath(const QString& socketPath) {
    return socketPath + QStringLiteral(".port");
}

QString Reason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The record at `path` when a live Kelvora holds it: it is this user's own
// regular file and locked. Opened without waiting: a FIFO in its place would
// hold up whoever looks, another run's page among them.
std::optional<PortRecord> ReadHeldRecord(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<PortRecord> record;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        std::string text(MaxPortRecordBytes + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            const ssize_t read = ::read(fd, text.data() + got, text.size() - got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            got += static_cast<std::size_t>(read);
            if (got == text.size())
                break;
        }
        text.resize(got);
        record = ReadPortRecord(text);
    }
    // A lock taken here (the record was stale) goes with the descriptor.
    ::close(fd);
    return record;
}

} // namespace

HeldPortRecord::HeldPortRecord(QString socketPath) : m_path(RecordPath(socketPath)) {}

HeldPortRecord::~HeldPortRecord() {
    if (m_fd < 0)
        return;
    // Removed while still locked, so no reader finds it unlocked in between.
    QFile::remove(m_path);
    ::close(m_fd);
}

QString HeldPortRecord::Write(const PortRecord& record) {
    // Written and locked under another name, then renamed into place: a
    // reader sees the old record or the new one, never a part of one.
    const QString fresh = m_path + QStringLiteral(".new");
    const QByteArray freshName = QFile::encodeName(fresh);
    const int fd =
        ::open(freshName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(fresh, Reason());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, WritePortRecord(record)) ||
        ::rename(freshName.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const QString error = QStringLiteral("cannot write %1: %2").arg(m_path, Reason());
        ::unlink(freshName.constData());
        ::close(fd);
        return error;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return {};
}

std::vector<RunningKelvora> FindRunningKelvoras(const QString& socketFolder) {
    std::vector<RunningKelvora> found;
    const QDir folder(socketFolder);
    if (const auto record = ReadHeldRecord(RecordPath(folder.filePath(QStringLiteral("control")))))
        found.push_back({QString(), *record});
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!ValidRunName(name.toStdString()))
            continue;
        const QString socket = folder.filePath(name + QStringLiteral("/control"));
        if (const auto record = ReadHeldRecord(RecordPath(socket)))
            found.push_back({name, *record});
    }
    return found;
}

} // namespace kelvora
