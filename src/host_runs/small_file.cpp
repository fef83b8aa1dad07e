/*
 * Reads and replaces small files through plain POSIX calls, which give control over links,
 * blocking and syncing. Reading checks the opened descriptor and takes at most one byte beyond the
 * limit. Replacing goes through a fresh file beside the target, and only a complete one is renamed
 * over it, so a failure before that leaves the old file in place.
 */
#include "host_runs/small_file.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvora {

namespace {

// Reads errno, so it must be called before another system call can change it.
QString Reason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One write may take only part of the bytes, so it goes on from where the last one stopped; an
// interrupted call is repeated.
bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

std::optional<QByteArray> ReadSmallOwnFile(const QString& path, qsizetype maxBytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> text;
    struct stat status {};
    // The checks are made on the descriptor and not on the path, so the file checked is the file
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        status.st_size <= maxBytes) {
        // The extra byte shows growth after fstat: with a limit of 4096, a count of 4097 means the
        // file is too long.
        QByteArray bytes(maxBytes + 1, '\0');
        qsizetype got = 0;
        bool failed = false;
        while (got < bytes.size()) {
            const ssize_t read =
                ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                failed = true;
            if (read <= 0)
                break;
            got += read;
        }
        // Grown past its bound while it was read: not a record either.
        if (!failed && got <= maxBytes) {
            bytes.truncate(got);
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

QString ReplaceFile(const QString& path, const QByteArray& bytes, bool durable, int mode) {
    const QString fresh = path + QStringLiteral(".new");
    const QByteArray freshName = QFile::encodeName(fresh);
    // The mode given to open counts only when it creates the file, so a leftover PATH.new would
    // keep its old one without the fchmod below.
    const int fd = ::open(freshName.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                          static_cast<mode_t>(mode));
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(fresh, Reason());
    // The mode asked for, whatever the umask made of it.
    const bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, bytes) &&
                         (!durable || ::fsync(fd) == 0);
    QString error;
    if (!written)
        error = QStringLiteral("cannot write %1: %2").arg(fresh, Reason());
    // Closing can report a late write error, so it counts as a failure too. An earlier error keeps
    // its text, which was made before close could change errno.
    if (::close(fd) != 0 && error.isEmpty())
        error = QStringLiteral("cannot write %1: %2").arg(fresh, Reason());
    if (error.isEmpty() &&
        ::rename(freshName.constData(), QFile::encodeName(path).constData()) != 0)
        error = QStringLiteral("cannot replace %1: %2").arg(path, Reason());
    if (!error.isEmpty()) {
        ::unlink(freshName.constData());
        return error;
    }
    if (durable) {
        // The rename itself reaches the disk with its folder.
        const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return {};
}

} // namespace kelvora
