#include "sim/pty/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvora {

bool PseudoTerminal::Open(std::string& error) {
    auto fail = [&](const char* step) {
        error = std::string(step) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    // Non-blocking master: a reply the client never reads must not stall the module.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return fail("posix_openpt");
    if (::grantpt(m_master) != 0)
        return fail("grantpt");
    if (::unlockpt(m_master) != 0)
        return fail("unlockpt");
    const char* name = ::ptsname(m_master);
    if (name == nullptr)
        return fail("ptsname");
    m_slavePath = name;
    m_slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail("open slave");
    // Raw: no echo, no CR/LF translation, no line editing, every byte as sent.
    termios mode{};
    if (::tcgetattr(m_slave, &mode) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&mode);
    if (::tcsetattr(m_slave, TCSANOW, &mode) != 0)
        return fail("tcsetattr");
    return true;
}

void PseudoTerminal::Close() {
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

void PseudoTerminal::Unplug() {
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

} // namespace kelvora
