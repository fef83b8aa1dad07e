/*
 * Carries a signal from its handler to the event loop: OnSignal writes a byte to one end of a
 * socket pair, and the notifier on the other end runs m_onSignal. The constructor opens the pair
 * before it installs handlers, and the destructor takes the handlers away before it closes the
 * pair.
 */
#include "unix_signals/signal_bridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvora {

namespace {

// The socket pair, the one thing a signal handler may touch.
int g_signalWriteFd = -1;
int g_signalReadFd = -1;

void OnSignal(int) {
    const char byte = 1;
    // Nothing to do when it fails: one byte already waiting is enough.
    [[maybe_unused]] const auto written = ::write(g_signalWriteFd, &byte, 1);
}

} // namespace

std::vector<int> SignalBridge::Stopping() {
    return {SIGINT, SIGTERM, SIGHUP};
}

SignalBridge::SignalBridge(std::vector<int> caught, std::function<void()> onSignal)
    : m_signals(std::move(caught)), m_onSignal(std::move(onSignal)) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        // No handler is installed then, and the descriptors stay -1, so the destructor has nothing
        // to undo.
        m_signals.clear();
        return;
    }
    g_signalWriteFd = fds[0];
    g_signalReadFd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(g_signalReadFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Several signals that arrive before the loop runs are drained together and give one call;
        // the non-blocking socket ends the loop once it is empty.
        while (::read(g_signalReadFd, bytes, sizeof bytes) > 0) {
        }
        if (m_onSignal)
            m_onSignal();
    });

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : m_signals)
        sigaction(signal, &action, nullptr);
}

SignalBridge::~SignalBridge() {
    if (g_signalWriteFd < 0)
        return;
    for (int signal : m_signals)
        std::signal(signal, SIG_DFL);
    // The notifier must go while its descriptor is still open.
    m_notifier.reset();
    ::close(g_signalWriteFd);
    ::close(g_signalReadFd);
    g_signalWriteFd = g_signalReadFd = -1;
}

} // namespace kelvora
