// kelvora-virtual-module: the virtual module on a pseudo-terminal, so that the
// real serial backend and the program can be driven end to end without a
// module. It prints the terminal's path on stdout and answers frames on it
// until SIGTERM or SIGINT, or until it is told to vanish. Told to come back,
// it does so on a new terminal, whose path it prints in turn.

#include "sim/pty/frame_log.h"
#include "sim/pty/pseudo_terminal.h"
#include "sim/pty/pty_module.h"
#include "sim/pty/pty_module_options.h"
#include "sim/pty/slave_link.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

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

// The frame log's clock: milliseconds since the program started.
std::uint64_t MsSince(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

enum class LifeEnd { Stopped, Vanished, Failed };

// Answers the frames that arrive on the terminal until a stop signal, the
// module's vanishing or a failure.
LifeEnd Serve(const kelvora::PseudoTerminal& terminal, kelvora::PtyModule& module,
              Clock::time_point start, const sigset_t& waitMask) {
    while (g_stop == 0) {
        pollfd entry{terminal.MasterFd(), POLLIN, 0};
        const int ready = ::ppoll(&entry, 1, nullptr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "kelvora-virtual-module: poll: %s\n", std::strerror(errno));
            return LifeEnd::Failed;
        }
        char bytes[512];
        const ssize_t n = ::read(terminal.MasterFd(), bytes, sizeof bytes);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The slave is held open here, so this is not a client leaving.
            std::fprintf(stderr, "kelvora-virtual-module: read: %s\n",
                         n < 0 ? std::strerror(errno) : "end of file");
            return LifeEnd::Failed;
        }
        bool vanish = false;
        const std::string replies =
            module.Receive(bytes, static_cast<std::size_t>(n), MsSince(start), vanish);
        SendAll(terminal.MasterFd(), replies);
        if (vanish)
            return LifeEnd::Vanished;
    }
    return LifeEnd::Stopped;
}

// Waits out the time the module stays gone; false when a stop signal ends
// the wait. The signals get through only inside ppoll, as while serving.
bool StayGone(std::chrono::milliseconds gone, const sigset_t& waitMask) {
    const Clock::time_point back = Clock::now() + gone;
    while (g_stop == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(back - Clock::now());
        if (left.count() <= 0)
            return true;
        const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        ::ppoll(nullptr, 0, &timeout, &waitMask);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kelvora;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParsePtyModuleOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "kelvora-virtual-module: %s\nTry 'kelvora-virtual-module --help'.\n",
                     error.c_str());
        return 2;
    }
    if (options->Help) {
        std::fputs(PtyModuleHelp().c_str(), stdout);
        return 0;
    }

    const sigset_t waitMask = CatchStopSignals();
    // A reader that took the first path and left must not end the module
    // when it prints the next one.
    ::signal(SIGPIPE, SIG_IGN);
    const auto start = Clock::now();

    FrameLog log;
    if (!options->LogPath.empty() && !log.Open(options->LogPath)) {
        std::fprintf(stderr, "kelvora-virtual-module: cannot write %s: %s\n",
                     options->LogPath.c_str(), std::strerror(errno));
        return 1;
    }
    SlaveLink link(options->LinkPath);
    ModuleOptions life = options->Module;
    // The last life's terminal, hung up but held until the next one is open,
    // so that the next one gets another number.
    std::unique_ptr<PseudoTerminal> unplugged;
    for (;;) {
        auto terminal = std::make_unique<PseudoTerminal>();
        if (!terminal->Open(error)) {
            std::fprintf(stderr, "kelvora-virtual-module: %s\n", error.c_str());
            return 1;
        }
        unplugged.reset();
        // The link first, so that whoever reads the path finds the link in place.
        if (!link.PointAt(terminal->SlavePath(), error)) {
            std::fprintf(stderr, "kelvora-virtual-module: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", terminal->SlavePath().c_str());
        std::fflush(stdout);

        PtyModule module(life, log, MsSince(start));
        const LifeEnd end = Serve(*terminal, module, start, waitMask);
        if (end != LifeEnd::Vanished)
            return end == LifeEnd::Failed ? 1 : 0;
        // The link goes before the terminal, so whoever sees the hang-up
        // already finds no link.
        link.Remove();
        terminal->Unplug();
        if (options->ReplugAfter.count() == 0 || !StayGone(options->ReplugAfter, waitMask))
            return 0;
        unplugged = std::move(terminal);
        life = options->Returning;
    }
}
