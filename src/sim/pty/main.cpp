// kelvora-virtual-module: the virtual module on a pseudo-terminal, so that the
// real serial backend and the program can be driven end to end without a
// module. It prints the terminal's path on stdout and answers frames on it
// until SIGTERM or SIGINT, or until it is told to vanish.

#include "sim/pty/frame_log.h"
#include "sim/pty/pseudo_terminal.h"
#include "sim/pty/pty_module.h"
#include "sim/pty/pty_module_options.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t g_stop = 0;

void RequestStop(int) {
    g_stop = 1;
}

// The signals stay blocked except inside ppoll, so a stop request cannot
// slip in between the check and the wait. Returns the mask to wait with.
sigset_t CatchStopSignals() {
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    return waitMask;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return; // nobody reads and the terminal is full: the reply is lost, as on a wire
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace kelvora;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(PtyModuleUsage, stdout);
        return 0;
    }
    std::string error;
    const auto options = ParsePtyModuleOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "kelvora-virtual-module: %s\n%s", error.c_str(), PtyModuleUsage);
        return 2;
    }

    const sigset_t waitMask = CatchStopSignals();
    const auto start = std::chrono::steady_clock::now();

    FrameLog log;
    if (!options->LogPath.empty() && !log.Open(options->LogPath)) {
        std::fprintf(stderr, "kelvora-virtual-module: cannot write %s: %s\n",
                     options->LogPath.c_str(), std::strerror(errno));
        return 1;
    }
    PseudoTerminal terminal;
    if (!terminal.Open(error)) {
        std::fprintf(stderr, "kelvora-virtual-module: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", terminal.SlavePath().c_str());
    std::fflush(stdout);

    PtyModule module(*options, log);
    while (g_stop == 0) {
        pollfd entry{terminal.MasterFd(), POLLIN, 0};
        const int ready = ::ppoll(&entry, 1, nullptr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "kelvora-virtual-module: poll: %s\n", std::strerror(errno));
            return 1;
        }
        char bytes[512];
        const ssize_t n = ::read(terminal.MasterFd(), bytes, sizeof bytes);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The slave is held open here, so this is not a client leaving.
            std::fprintf(stderr, "kelvora-virtual-module: read: %s\n",
                         n < 0 ? std::strerror(errno) : "end of file");
            return 1;
        }
        const auto ms =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
        bool vanish = false;
        const std::string replies = module.Receive(bytes, static_cast<std::size_t>(n), ms, vanish);
        SendAll(terminal.MasterFd(), replies);
        if (vanish) {
            terminal.Close();
            return 0;
        }
    }
    return 0;
}
