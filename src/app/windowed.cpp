// The program with its window.
#include "app/event_loop_waiter.h"
#include "app/modes.h"
#include "app/module_choice.h"
#include "app/module_start.h"
#include "app/qt_tick_source.h"
#include "app/unix_signals.h"
#include "app/windowed_run.h"
#include "module_chooser/module_chooser.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace kelvora {

int RunWindowed(int& argc, char** argv, const Options& options) {
    QApplication app(argc, argv);
    // The name in paths ($XDG_DATA_HOME/kelvora, $XDG_CONFIG_HOME/kelvora);
    // captions and boxes show the title. (A display name is not set: the
    // platform would append it to every window caption.)
    QApplication::setApplicationName(QStringLiteral("kelvora"));
    QApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvora"));
    // Boxes appear before the window; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QtTickSource ticks;
    EventLoopWaiter wait(ticks);
    std::unique_ptr<WindowedRun> run;
    // Makes the run for `plan`; false when it cannot start.
    auto begin = [&](const ModulePlan& plan) {
        QString error;
        run = WindowedRun::Make(options, plan, ticks, wait, error);
        if (!run)
            std::fprintf(stderr, "kelvora: %s\n", error.toLocal8Bit().constData());
        return run != nullptr;
    };

    const ModuleStart start = PlanModuleStart(options);
    std::unique_ptr<ModuleChooser> chooser;
    if (!start.Plan.NeedsChoice) {
        if (!begin(start.Plan))
            return 1;
    } else {
        // Several modules and no --port: the run starts once one is chosen;
        // nothing was chosen, nothing to do.
        chooser = std::make_unique<ModuleChooser>(start.Modules, LastChosenPort());
        ChooseModuleThenStart(
            *chooser,
            [&](const QString& port) {
                if (!begin(WithChosenPort(start.Plan, port)))
                    QApplication::exit(1);
            },
            [] { QApplication::exit(0); });
    }
    // Ctrl+C, the end of the session or the terminal going away closes the
    // window as the close box does (or the chooser as its Cancel does).
    UnixSignalBridge closeOnSignal([&run, &chooser] {
        if (run)
            run->CloseWindow();
        else if (chooser)
            chooser->reject();
    });
    const int code = app.exec();
    if (run)
        run->Close();
    return code;
}

} // namespace kelvora
