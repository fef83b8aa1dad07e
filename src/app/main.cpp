#include "app/modes.h"
#include "app/options.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a message about platform plugins;
// say plainly what is missing instead.
bool DisplayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace kelvora;

    // A reader that goes away (of a --log FIFO, of a pipe on standard error)
    // must not end the program before the module's close-down: its writes
    // fail with EPIPE instead, and a failed write to the log ends only the
    // recording.
    std::signal(SIGPIPE, SIG_IGN);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.ExitCode) {
        std::fputs(commandLine.Message.toLocal8Bit().constData(),
                   *commandLine.ExitCode == 0 ? stdout : stderr);
        return *commandLine.ExitCode;
    }
    const Options& options = commandLine.Parsed;
    // Without a window there is no display to look for.
    if (options.Headless)
        return RunHeadless(argc, argv, options);
    if (!DisplayAvailable()) {
        std::fputs("kelvora: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from a desktop session, under xvfb-run, with "
                   "QT_QPA_PLATFORM=offscreen, or without a window: kelvora --headless.\n",
                   stderr);
        return 1;
    }
    return RunWindowed(argc, argv, options);
}
