/*
 * Keeps a symbolic link by making a fresh one under a temporary name and renaming it over the old.
 * m_target is set only after that rename succeeds, and Remove() does nothing while it is empty, so
 * a failed first PointAt() or a second Remove() touches no file.
 */
#include "sim/pty/slave_link.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvora {

namespace {

// A name for the new link in the link's own directory, since rename() only
// replaces within one file system; the process id keeps two modules apart.
std::string TemporaryPathFor(const std::string& path) {
    // The slash stays with the directory part: "/tmp/port" in process 42 gives
    // "/tmp/.port.42.new", and a bare "port" gives ".port.42.new".
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return directory + "." + name + "." + std::to_string(::getpid()) + ".new";
}

} // namespace

bool SlaveLink::PointAt(const std::string& target, std::string& error) {
    if (m_path.empty())
        return true;
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        error = m_path + " exists and is not a symbolic link; it is left as it is";
        return false;
    }
    const std::string temporary = TemporaryPathFor(m_path);
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = "cannot make the link " + temporary + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(temporary.c_str(), m_path.c_str()) != 0) {
        error = "cannot put the link at " + m_path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    m_target = target;
    return true;
}

void SlaveLink::Remove() {
    if (m_target.empty())
        return;
    char shown[PATH_MAX];
    const ssize_t n = ::readlink(m_path.c_str(), shown, sizeof shown);
    // readlink() writes no terminating null, so the text is built from the returned length.
    if (n >= 0 && std::string(shown, static_cast<std::size_t>(n)) == m_target)
        ::unlink(m_path.c_str());
    m_target.clear();
}

} // namespace kelvora
