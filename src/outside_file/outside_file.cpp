/*
 * Reads regular files whose names come from outside, and turns each refusal into a sentence. Open
 * checks the type, opens, and checks again on the descriptor; only then are the size and
 * permissions set. Read works on that descriptor until Close. ReadOutsideFile runs the whole
 * course under a size limit, and the destructor closes the file on each way out.
 */
#include "outside_file/outside_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {

namespace {

std::string SystemReason(int error) {
    return std::strerror(error);
}

std::string NotRegular(unsigned mode) {
    return "it is " + FileKindName(mode) + ", not a regular file";
}

} // namespace

std::string FileKindName(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFIFO:
        return "a FIFO (named pipe)";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFDIR:
        return "a folder";
    case S_IFREG:
        return "a regular file";
    default:
        return "not a file of a known kind";
    }
}

OutsideFile::~OutsideFile() {
    Close();
}

// The message is made from errno before this is called, so the close here cannot change the reason
// told.
bool OutsideFile::Fail(std::string error) {
    Close();
    m_error = std::move(error);
    return false;
}

bool OutsideFile::Open(const std::string& path) {
    Close();
    m_error.clear();
    m_size = 0;
    m_permissions = 0;
    // Looked at first, so that no device is ever opened.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return Fail(SystemReason(errno));
    if (!S_ISREG(before.st_mode))
        return Fail(NotRegular(before.st_mode));
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(SystemReason(errno));
    // Kept in the member before the checks below, so that Fail closes the descriptor when they
    // refuse it.
    m_fd = fd;
    // The file opened may not be the one looked at (replaced meanwhile):
    // what counts is what was opened.
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0)
        return Fail(SystemReason(errno));
    if (!S_ISREG(opened.st_mode))
        return Fail(NotRegular(opened.st_mode));
    m_size = static_cast<std::uint64_t>(opened.st_size);
    // Drops the file type and keeps the mode bits: 0100644 becomes 0644.
    m_permissions = static_cast<unsigned>(opened.st_mode) & 07777u;
    return true;
}

long OutsideFile::Read(char* into, std::size_t size) {
    if (m_fd < 0) {
        m_error = SystemReason(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t got = ::read(m_fd, into, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EINTR)
            continue;
        m_error = SystemReason(errno);
        return -1;
    }
}

void OutsideFile::Close() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Makes a second Close do nothing, as when the destructor runs after Fail.
    m_fd = -1;
}

OutsideFileBytes ReadOutsideFile(const std::string& path, std::uint64_t maxBytes) {
    OutsideFile file;
    if (!file.Open(path))
        return {std::nullopt, file.Error()};
    // Made after Open, since it carries the open file's permissions.
    const OutsideFileBytes tooLarge{std::nullopt,
                                    "it is larger than " + std::to_string(maxBytes) + " bytes",
                                    true, file.Permissions()};
    if (file.Size() > maxBytes)
        return tooLarge;
    // One byte more than allowed tells a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(maxBytes) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        // With maxBytes 10 the buffer holds 11 bytes, and an eleventh byte read ends in tooLarge.
        // So the room left is never 0 here; a read of 0 bytes would look like the file's end.
        const long got = file.Read(bytes.data() + size, bytes.size() - size);
        if (got < 0)
            return {std::nullopt, file.Error()};
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size > maxBytes)
            return tooLarge;
    }
    bytes.resize(size);
    return {std::move(bytes), {}, false, file.Permissions()};
}

} // namespace kelvora
