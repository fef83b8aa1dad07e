#include "app/modes.h"
#include "app/module_listing.h"
#include "app/options.h"
#include "app/window_summons.h"

#include <QApplication>
#include <QCoreApplication>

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
    // Neither lists nor a run without a window need a display.
    if (options.List)
        return ListModules(argc, argv, options.Json);
    if (options.Headless) {
        QCoreApplication app(argc, argv);
        const HeadlessProgram program(options);
        if (program.ExitCode())
            return *program.ExitCode();
        return QCoreApplication::exec();
    }
    // A Kelvora already showing its window opens the one asked for; this one
    // then has nothing to do.
    if (options.Show && SummonRunningWindows(options.Name, *options.Show) > 0)
        return 0;
    if (!DisplayAvailable()) {
        std::fputs("kelvora: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from a desktop session, under xvfb-run, with "
                   "QT_QPA_PLATFORM=offscreen, or without a window: kelvora --headless.\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    WindowedProgram program(options);
    if (program.ExitCode())
        return *program.ExitCode();
    // Until the run has closed: the window then quits the loop.
    int code = QApplication::exec();
    // A quit that got past the window still sends the close-down.
    if (program.CloseDownPending())
        code = QApplication::exec();
    return code;
}
