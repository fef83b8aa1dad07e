/*
 * The constructor does all the work: it opens the path read-only, checks type, owner and mode in
 * that order, and keeps the descriptor only when all three pass. The first check that fails words
 * the error, and a non-empty m_error is what gets the descriptor closed. The destructor closes one
 * that was kept, so Fd() is good only while the object lives.
 */
#include "private_file/private_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {

PrivateFile::PrivateFile(const QString& path, const QString& what, Links links)
    : m_path(path), m_what(what) {
    const QByteArray file = path.toLocal8Bit();
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    const int fd =
        ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow);
    if (fd < 0) {
        // Both this line and ReadFailure() read errno, so no other system call may come between
        // the failed open and here.
        m_missing = errno == ENOENT;
        m_error = ReadFailure();
        return;
    }
    struct stat info {};
    // A mode of 0640 leaves 040 under the mask 077 and is refused, shown as 0640; 0600 and 0400
    // pass.
    if (::fstat(fd, &info) != 0)
        m_error = ReadFailure();
    else if (!S_ISREG(info.st_mode))
        m_error = Refusal(QStringLiteral("is not a regular file."));
    else if (info.st_uid != ::geteuid())
        m_error = Refusal(QStringLiteral("belongs to another user; it must be yours alone."));
    else if ((info.st_mode & 077) != 0)
        m_error = Refusal(QStringLiteral("is open to its group or to others (mode %1); make it "
                                         "yours alone with: chmod 600 '%2'")
                              .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'))
                              .arg(m_path));
    if (!m_error.isEmpty()) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = info.st_size;
}

PrivateFile::~PrivateFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString PrivateFile::Refusal(const QString& sentence) const {
    return QStringLiteral("%1 '%2' %3").arg(m_what, m_path, sentence);
}

QString PrivateFile::ReadFailure() const {
    return Refusal(
        QStringLiteral("cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace kelvora
