/*
 * Answers whether a process listens on a port in two steps that meet at the socket's inode. The
 * kernel's tables are searched for listening sockets on the port, and the links under the
 * process's descriptor folder are then compared with the inodes found. Lines and links of an
 * unexpected form are skipped.
 */
#include "host_runs/tcp_listeners.h"

#include "proc_table/proc_table.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <string>

#include <unistd.h>

namespace kelvora {

namespace {

// The kernel's state number of a listening socket.
constexpr std::string_view Listening = "0A";

} // namespace

std::vector<std::uint64_t> ListeningInodesIn(std::string_view table, quint16 port) {
    std::vector<std::uint64_t> inodes;
    std::size_t at = 0;
    while (at < table.size()) {
        // A last line without a newline ends at the table's end; the next start then lies beyond
        // it and stops the loop.
        const std::size_t end = std::min(table.find('\n', at), table.size());
        const std::vector<std::string_view> words = ProcTableWords(table.substr(at, end - at));
        at = end + 1;
        // sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode.
        if (words.size() < 10 || words[3] != Listening)
            continue;
        const std::string_view local = words[1];
        // The port follows the last colon, in hex: "0100007F:203A" gives 203A, which is 8250.
        const std::size_t colon = local.rfind(':');
        unsigned localPort = 0;
        std::uint64_t inode = 0;
        if (colon == std::string_view::npos ||
            !ParseProcTableNumber(local.substr(colon + 1), localPort, 16) || localPort != port ||
            !ParseProcTableNumber(words[9], inode) || inode == 0)
            continue;
        inodes.push_back(inode);
    }
    return inodes;
}

std::vector<std::uint64_t> ListeningInodes(quint16 port) {
    std::vector<std::uint64_t> inodes;
    // A socket listening on IPv6 is only in the second table, even when it takes IPv4 connections
    // as well.
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const std::vector<std::uint64_t> found = ListeningInodesIn(ReadProcTable(path), port);
        inodes.insert(inodes.end(), found.begin(), found.end());
    }
    return inodes;
}

bool ProcessHoldsSocket(qint64 pid, const std::vector<std::uint64_t>& inodes) {
    if (pid <= 0 || inodes.empty())
        return false;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // The System filter is needed, as QDir would otherwise leave out entries that lead to sockets.
    // A folder that cannot be read gives an empty list, and so false.
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // "socket:[123456]"
        char link[64] = {};
        const ssize_t length = ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(),
                                          link, sizeof link - 1);
        // readlink adds no terminator, so the length comes from its result. A descriptor closed
        // meanwhile gives -1, hence an empty target that matches nothing.
        const std::string_view target(link, length > 0 ? static_cast<std::size_t>(length) : 0);
        constexpr std::string_view prefix = "socket:[";
        std::uint64_t inode = 0;
        // The size test asks for at least one character between the brackets: "socket:[123456]"
        // has 15, less 8 for the prefix and 1 for the bracket, which leaves the 6 digits.
        if (target.size() > prefix.size() + 1 && target.substr(0, prefix.size()) == prefix &&
            target.back() == ']' &&
            ParseProcTableNumber(target.substr(prefix.size(), target.size() - prefix.size() - 1),
                                 inode) &&
            std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return true;
    }
    return false;
}

} // namespace kelvora
