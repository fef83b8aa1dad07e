#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// A process that holds a serial port: its PID and program name.
struct PortHolder {
    std::int64_t Pid = 0;
    std::string Program;
};

// Who holds the serial port at `path`: the live owner of its lock file (the
// UUCP-style LCK..NAME in /var/lock or /run/lock that Qt SerialPort and other
// programs leave while they have the port), or else a process of this user
// with the port's device open, under whatever name it opened it. None when
// neither tells.
std::optional<PortHolder> FindPortHolder(const std::string& path);

} // namespace kelvora
