#pragma once

#include <string>

namespace kelvora {

// A pseudo-terminal whose slave side a serial-port client opens as if it were
// the module's tty. The slave is kept open here too, so that the master sees
// no hang-up before the client has opened it (or between two clients).
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens the pair with the slave in raw mode; on failure `error` says why.
    bool Open(std::string& error);
    // Both sides go: a client on the slave sees a hang-up, as on unplugging.
    void Close();
    // The master goes, so a client on the slave sees the hang-up; the slave
    // stays held until Close(), which keeps this terminal's number taken, as
    // an unplugged adapter's tty stays taken while it is still open. A
    // terminal opened meanwhile therefore gets another number.
    void Unplug();

    int MasterFd() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace kelvora
