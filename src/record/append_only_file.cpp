#include "record/append_only_file.h"

#include "outside_file/outside_file.h"
#include "record/lock_holder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {

namespace {

// A log goes to a regular file, a FIFO (another program reads it) or a
// character device (/dev/null, a terminal).
bool Recordable(mode_t mode) {
    return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::system_category().message(error).c_str());
}

std::string NotRecordable(mode_t mode) {
    return "it is " + FileKindName(mode) + ", not a file to record to";
}

} // namespace

AppendOnlyFile::~AppendOnlyFile() {
    Close();
}

bool AppendOnlyFile::Fail(int error) {
    return Fail(SystemReason(error));
}

bool AppendOnlyFile::Fail(const std::string& reason) {
    return Fail(QString::fromStdString(reason));
}

bool AppendOnlyFile::Fail(const QString& reason) {
    m_error = reason;
    return false;
}

bool AppendOnlyFile::Open(const QString& path) {
    Close();
    m_error.clear();
    m_wasEmpty = false;
    m_endsMidLine = false;
    m_unsynced = false;
    m_syncs = 0;
    m_pipe = false;
    m_lockedBy.reset();

    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    std::error_code made;
    std::filesystem::create_directories(folder.toStdString(), made);
    if (made)
        return Fail(made.value());

    // A file of a kind no log goes to is never opened: opening a block
    // device or a socket for writing is nothing a log should do.
    struct stat before {};
    if (::stat(name.constData(), &before) == 0 && !Recordable(before.st_mode))
        return Fail(NotRecordable(before.st_mode));

    // O_NONBLOCK: a FIFO that nobody reads fails at once (ENXIO) instead of
    // holding the program in open() until a reader comes; a pipe that is
    // full fails a write instead of holding the event loop.
    int fd = -1;
    do {
        fd = ::open(name.constData(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(before.st_mode))
            return Fail("it is " + FileKindName(before.st_mode) + " that no program reads");
        return Fail(errno);
    }

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(error);
    }
    if (!Recordable(status.st_mode)) {
        ::close(fd);
        return Fail(NotRecordable(status.st_mode));
    }
    // One writer to a log: a second run recording to it would interleave
    // its lines with the first's. The lock goes with the descriptor.
    if (S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        m_lockedBy = FlockHolder(status.st_dev, status.st_ino);
        return Fail(
            m_lockedBy
                ? ProcessDescription(*m_lockedBy) + QStringLiteral(" is recording to it")
                : QStringLiteral("another program is recording to it (it holds the file locked)"));
    }
    m_fd = fd;
    m_name = name;
    m_pipe = S_ISFIFO(status.st_mode);
    m_wasEmpty = status.st_size == 0;
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        // Peek at the last byte through a reading handle of its own; a file
        // we may not read is taken to end its lines.
        const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) {
            char last = '\n';
            if (::pread(reader, &last, 1, status.st_size - 1) == 1)
                m_endsMidLine = last != '\n';
            ::close(reader);
        }
    }
    return true;
}

bool AppendOnlyFile::Append(std::string_view bytes) {
    if (m_fd < 0)
        return Fail(EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN && m_pipe)
            return TakeBack(done, QStringLiteral("the program reading this FIFO (named pipe) does "
                                                 "not keep up"));
        if (written <= 0)
            return TakeBack(done, SystemReason(written < 0 ? errno : ENOSPC));
        // Some bytes went: the rest follows at once (the next call reports a
        // full disk).
        m_unsynced = true;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendOnlyFile::TakeBack(std::size_t written, const QString& reason) {
    if (written == 0)
        return Fail(reason);
    // The file ends in the first `written` bytes of a line: a later line
    // would join onto them. They are the file's last bytes (nothing else
    // writes to a locked log), so the file is cut back to its last whole line.
    struct stat status {};
    if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Fail(reason + QStringLiteral("; a line was cut short"));
    const off_t whole = status.st_size - static_cast<off_t>(written);
    int result = 0;
    do {
        result = ::ftruncate(m_fd, whole);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return Fail(reason +
                    QStringLiteral("; the line it cut short stays at the end of the file, which "
                                   "cannot be cut back: %1")
                        .arg(SystemReason(errno)));
    return Fail(reason + QStringLiteral("; the line it cut short was removed"));
}

bool AppendOnlyFile::Sync() {
    if (m_fd < 0)
        return Fail(EBADF);
    if (!m_unsynced)
        return true;
    int result = 0;
    do {
        result = ::fdatasync(m_fd);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL && errno != EROFS)
        return Fail(errno);
    m_unsynced = false;
    ++m_syncs;
    return true;
}

std::optional<QString> AppendOnlyFile::Vanished() const {
    struct stat open {};
    if (m_fd < 0 || ::fstat(m_fd, &open) != 0 || !S_ISREG(open.st_mode))
        return std::nullopt;
    struct stat folder {};
    const bool folderThere =
        ::stat(QFile::encodeName(QFileInfo(QFile::decodeName(m_name)).path()).constData(),
               &folder) == 0 &&
        S_ISDIR(folder.st_mode);
    if (open.st_nlink == 0)
        return QString::fromLatin1(folderThere ? "the file was deleted" : "its folder was removed");
    struct stat named {};
    if (::stat(m_name.constData(), &named) != 0)
        return QString::fromLatin1(folderThere ? "the file was moved away"
                                               : "its folder was moved away");
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return QStringLiteral("the file was replaced");
    return std::nullopt;
}

void AppendOnlyFile::Close() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kelvora
