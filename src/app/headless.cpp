// The program without a window: for a service, a machine with no screen.
#include "alarm/log_notifier.h"
#include "app/event_loop_waiter.h"
#include "app/headless_report.h"
#include "app/modes.h"
#include "app/module_start.h"
#include "app/program_start.h"
#include "app/qt_tick_source.h"
#include "app/recording_control.h"
#include "app/run_parts.h"
#include "app/stderr_boxes.h"
#include "app/unix_signals.h"
#include "run/module_run.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace kelvora {

namespace {
// The set point a run without a window starts with, as the window's field does.
constexpr double FirstSetPoint = 20.0;
} // namespace

int RunHeadless(int& argc, char** argv, const Options& options) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));

    // Nobody is there to ask which of several modules to run.
    const ModuleStart start = PlanModuleStart(options);
    if (start.Plan.NeedsChoice) {
        std::fputs(ChooseWithPortText(start.Modules).toLocal8Bit().constData(), stderr);
        return 2;
    }

    QtTickSource ticks;
    EventLoopWaiter wait(ticks);
    RunParts parts(options, start.Plan, ticks, wait);
    if (QString error; !parts.StartRemotes(options, error)) {
        std::fprintf(stderr, "kelvora: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    ModuleRun& run = parts.Run();
    StderrBoxes lines;
    HeadlessReport report(lines, WhereTheModuleIs(start.Plan));
    run.Subscribe(report);
    RecordingControl recording(run, parts.Recorder(), lines,
                               {options.LogFile, options.NoLog, options.Simulate});
    // No beep without a window: an alarm is a log line.
    LogNotifier alarmLines;
    parts.Alarms().AddNotifier(alarmLines);

    // The end of the run ends the program.
    struct QuitWhenClosed final : RunObserver {
        void OnLinkState(LinkState state) override {
            if (state == LinkState::Closed)
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
        }
    } quitWhenClosed;
    run.Subscribe(quitWhenClosed);
    // SIGTERM, SIGINT, SIGHUP: the close-down, then exit 0.
    UnixSignalBridge closeOnSignal([&run] { run.RequestClose(); });

    // A program waits for the module; one left unfinished is taken up only
    // when asked for, since nobody is there to be asked.
    const ProgramStartUp program = StartProgramAtStartUp(
        parts.Program(), parts.ProgramState(), options.ProgramFile,
        [&options](const SavedProgram&) {
            return options.ResumeProgram ? LeftProgramChoice::Resume : LeftProgramChoice::Leave;
        });
    if (!program.Note.empty())
        std::fprintf(stderr, "kelvora: %s\n", program.Note.c_str());
    if (!program.Problem.empty()) {
        std::fprintf(stderr, "kelvora: %s\n", program.Problem.c_str());
        if (!options.ProgramFile.isEmpty())
            return 1;
    }
    parts.Program().OnRefused = [](const std::string& why) {
        std::fprintf(stderr, "kelvora: %s\n", why.c_str());
    };

    QTimer::singleShot(
        0, &app, [&run] { run.Start([] { return std::optional<double>(FirstSetPoint); }, true); });
    const int code = app.exec();
    // A quit that got past the run still sends the close-down.
    run.RequestClose();
    run.Unsubscribe(quitWhenClosed);
    run.Unsubscribe(report);
    parts.Alarms().RemoveNotifier(alarmLines);
    return code;
}

} // namespace kelvora
