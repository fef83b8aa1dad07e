#pragma once

#include <QtGlobal>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvora {

// The sockets that listen on TCP port `port`, by their inodes, from one of
// the kernel's socket tables (/proc/net/tcp or /proc/net/tcp6), a line each:
//   "0: 0100007F:203A 00000000:0000 0A 00000000:00000000 00:00000000 00000000
//    1000 0 123456 1 ..."
// with the local address and port in hex, the state (0A: listening), the
// owner's uid and the inode. The heading and lines of another form are
// passed over.
std::vector<std::uint64_t> ListeningInodesIn(std::string_view table, quint16 port);
// The same from both tables of this network namespace.
std::vector<std::uint64_t> ListeningInodes(quint16 port);

// Process `pid` holds one of the sockets `inodes` (its descriptors, by
// /proc/PID/fd, which only its own user may read).
bool ProcessHoldsSocket(qint64 pid, const std::vector<std::uint64_t>& inodes);

} // namespace kelvora
