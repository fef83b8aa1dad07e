// The program with its window.
#include "app/event_loop_waiter.h"
#include "app/modes.h"
#include "app/module_start.h"
#include "app/qt_tick_source.h"
#include "app/settings.h"
#include "app/unix_signals.h"
#include "app/windowed_run.h"
#include "module_chooser/module_chooser.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace kelvora {

namespace {

// The port chosen last time, preselected the next time the chooser asks.
constexpr char LastPortKey[] = "modules/last_port";

} // namespace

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
        // Several modules and no --port: the run starts once one is chosen.
        // The dialog is opened, not executed, and its answer comes back on
        // the event loop, after the dialog has closed.
        chooser = std::make_unique<ModuleChooser>(
            start.Modules, OpenSettings()->value(QString::fromLatin1(LastPortKey)).toString());
        QObject::connect(
            chooser.get(), &QDialog::finished, &app,
            [&](int result) {
                if (result != QDialog::Accepted) {
                    QApplication::exit(0);
                    return;
                }
                const QString port = chooser->ChosenPort();
                OpenSettings()->setValue(QString::fromLatin1(LastPortKey), port);
                if (!begin(WithChosenPort(start.Plan, port)))
                    QApplication::exit(1);
            },
            Qt::QueuedConnection);
        chooser->open();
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
