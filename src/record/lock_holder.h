#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace kelvora {

// The process that holds a whole-file lock (flock) on the file `inode` of
// `device`, by the kernel's table of locks (/proc/locks), a line per lock
// held or waited for:
//   "12: FLOCK  ADVISORY  WRITE 4321 08:02:1573 0 EOF"
// with the device as major:minor in hex and the inode in decimal. Waiters
// ("12: -> FLOCK ...") and other kinds of lock are passed over. A file whose
// device the table names otherwise (a btrfs subvolume's) is found by its
// inode alone when a single flock in the table has that inode.
std::optional<std::int64_t> FlockHolderIn(std::string_view table, dev_t device, ino_t inode);
// The same from /proc/locks; nothing when it cannot be read.
std::optional<std::int64_t> FlockHolder(dev_t device, ino_t inode);

// "process 4321 (kelvora)": its number and, when it can be read, the name
// of the program it runs.
QString ProcessDescription(std::int64_t pid);

} // namespace kelvora
