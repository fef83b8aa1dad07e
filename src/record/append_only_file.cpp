#include "record/append_only_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {

AppendOnlyFile::~AppendOnlyFile() {
    Close();
}

bool AppendOnlyFile::Fail(int error) {
    m_error = QString::fromLocal8Bit(std::system_category().message(error).c_str());
    return false;
}

bool AppendOnlyFile::Open(const QString& path) {
    Close();
    m_error.clear();
    m_wasEmpty = false;
    m_endsMidLine = false;
    m_unsynced = false;
    m_syncs = 0;

    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    std::error_code made;
    std::filesystem::create_directories(folder.toStdString(), made);
    if (made)
        return Fail(made.value());

    int fd = -1;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(errno);

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail(error);
    }
    m_fd = fd;
    m_wasEmpty = status.st_size == 0;
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        // Peek at the last byte through a reading handle of its own; a file
        // we may not read is taken to end its lines.
        const int reader = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (written == 0)
            return Fail(ENOSPC);
        // Some bytes went: the rest follows at once (the next call reports a
        // full disk).
        m_unsynced = true;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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

void AppendOnlyFile::Close() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kelvora
