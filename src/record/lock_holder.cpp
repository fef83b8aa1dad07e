/*
 * Finds the process holding a flock on a file by scanning the text of /proc/locks, and words a
 * process for display. FlockHolder reads the table and passes it to FlockHolderIn, which has
 * HeldFlock parse each line and then compares inode and device. Nothing is kept between calls, so
 * an answer holds only for the moment of the read.
 */
#include "record/lock_holder.h"

#include "proc_table/proc_table.h"

#include <QFile>

#include <string>
#include <vector>

#include <sys/sysmacros.h>

namespace kelvora {

namespace {

struct Flock {
    std::int64_t Pid = 0;
    unsigned Major = 0;
    unsigned Minor = 0;
    std::uint64_t Inode = 0;
};

// "12: FLOCK ADVISORY WRITE 4321 08:02:1573 0 EOF" -> its holder and file.
std::optional<Flock> HeldFlock(std::string_view line) {
    const std::vector<std::string_view> words = ProcTableWords(line);
    // A waiter's second word is "->", so this test drops it too.
    if (words.size() < 6 || words[1] != "FLOCK")
        return std::nullopt;
    const std::string_view file = words[5];
    const std::size_t first = file.find(':');
    // Without a first colon, first + 1 wraps to 0; the search stays valid and the check below
    // rejects the line.
    const std::size_t second = file.find(':', first + 1);
    Flock lock;
    if (first == std::string_view::npos || second == std::string_view::npos ||
        !ParseProcTableNumber(words[4], lock.Pid) || lock.Pid <= 0 ||
        !ParseProcTableNumber(file.substr(0, first), lock.Major, 16) ||
        !ParseProcTableNumber(file.substr(first + 1, second - first - 1), lock.Minor, 16) ||
        !ParseProcTableNumber(file.substr(second + 1), lock.Inode))
        return std::nullopt;
    return lock;
}

} // namespace

std::optional<std::int64_t> FlockHolderIn(std::string_view table, dev_t device, ino_t inode) {
    std::optional<std::int64_t> byInode;
    int inodeMatches = 0;
    std::size_t at = 0;
    while (at < table.size()) {
        // A last line without a line end runs to the table's end; `at` then passes size() and the
        // loop stops.
        const std::size_t end = std::min(table.find('\n', at), table.size());
        const std::optional<Flock> lock = HeldFlock(table.substr(at, end - at));
        at = end + 1;
        if (!lock || lock->Inode != inode)
            continue;
        if (lock->Major == major(device) && lock->Minor == minor(device))
            return lock->Pid;
        // Repeated lines of one holder count once: pids 10, 10 give 1, while 10, 20 give 2 and so
        // no answer.
        if (!byInode || *byInode != lock->Pid)
            ++inodeMatches;
        byInode = lock->Pid;
    }
    // Inode numbers are unique only within a device, so differing holders leave the owner
    // undecided.
    if (inodeMatches == 1)
        return byInode;
    return std::nullopt;
}

std::optional<std::int64_t> FlockHolder(dev_t device, ino_t inode) {
    return FlockHolderIn(ReadProcTable("/proc/locks"), device, inode);
}

QString ProcessDescription(std::int64_t pid) {
    QString text = QStringLiteral("process %1").arg(pid);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // If the process has ended, the open fails and the number stands alone.
    if (comm.open(QIODevice::ReadOnly)) {
        // Any process may name itself anything: only what prints is shown.
        QString name;
        for (const QChar c : QString::fromLocal8Bit(comm.readLine(64)).trimmed())
            if (c.isPrint())
                name += c;
        if (!name.isEmpty())
            text += QStringLiteral(" (%1)").arg(name);
    }
    return text;
}

} // namespace kelvora
