// The program with its window.
#include "app/modes.h"
#include "app/module_choice.h"
#include "app/module_start.h"
#include "app/windowed_run.h"
#include "module_chooser/module_chooser.h"
#include "unix_signals/signal_bridge.h"

#include <QApplication>

#include <cstdio>

namespace kelvora {

struct WindowedProgram::Parts {
    std::unique_ptr<WindowedRun> Run;
    std::unique_ptr<ModuleChooser> Chooser;
    // Ctrl+C, the end of the session or the terminal going away closes the
    // window as the close box does (or the chooser as its Cancel does).
    SignalBridge CloseOnSignal{SignalBridge::Stopping(), [this] {
        if (Run)
            Run->CloseWindow();
        else if (Chooser)
            Chooser->reject();
    }};
};

WindowedProgram::WindowedProgram(const Options& options) : m_parts(std::make_unique<Parts>()) {
    NameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvora"));
    // Boxes appear before the window; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Makes the run for `plan`; false when it cannot start.
    auto begin = [this, options](const ModulePlan& plan) {
        QString error;
        m_parts->Run = WindowedRun::Make(options, plan, error);
        if (!m_parts->Run)
            std::fprintf(stderr, "kelvora: %s\n", error.toLocal8Bit().constData());
        return m_parts->Run != nullptr;
    };
    const ModuleStart start = PlanModuleStart(options);
    if (!start.Plan.NeedsChoice) {
        if (!begin(start.Plan))
            m_exitCode = 1;
        return;
    }
    // Several modules and no --port: the run starts once one is chosen;
    // nothing chosen, nothing to do.
    m_parts->Chooser = std::make_unique<ModuleChooser>(start.Modules, LastChosenPort());
    ChooseModuleThenStart(
        *m_parts->Chooser,
        [begin, plan = start.Plan](const QString& port) {
            if (!begin(WithChosenPort(plan, port)))
                QApplication::exit(1);
        },
        [] { QApplication::exit(0); });
}

WindowedProgram::~WindowedProgram() = default;

bool WindowedProgram::CloseDownPending() {
    return m_parts->Run && m_parts->Run->CloseDownPending();
}

} // namespace kelvora
