/*
 * Turns SIGINT and SIGTERM into a callback on Qt's event loop: the handler writes a byte to a
 * socket pair whose other end a notifier watches.
 */
#include "cli/stop_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvora {

namespace {

// Shared by the handler and the object, so one StopSignals at a time can use it; -1 marks an end
// that is not open.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Nothing to do when it fails: one byte already waiting is enough.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    // Without the pair no handler is installed, and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Emptied first, so signals that came close together bring one call.
        while (::read(g_pipe[1], bytes, sizeof bytes) > 0) {
        }
        if (m_onStop)
            m_onStop();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The default actions come back first, so that a later signal does not run OnSignal on a closed
// pair.
StopSignals::~StopSignals() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace kelvora
