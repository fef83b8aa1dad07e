// The program without a window: for a service, a machine with no screen.
#include "alarm/log_notifier.h"
#include "app/first_set_point.h"
#include "app/headless_report.h"
#include "app/modes.h"
#include "app/module_start.h"
#include "app/program_start.h"
#include "app/recording_control.h"
#include "app/run_parts.h"
#include "app/stderr_boxes.h"
#include "run/module_run.h"
#include "run/subscription.h"
#include "unix_signals/signal_bridge.h"

#include <QCoreApplication>

#include <cstdio>

namespace kelvora {

namespace {

// The end of the run ends the program.
class QuitWhenClosed final : public RunObserver {
public:
    void OnLinkState(LinkState state) override {
        if (state == LinkState::Closed)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
    }
};

} // namespace

struct HeadlessProgram::Parts {
    Parts(const Options& options, const ModulePlan& plan)
        : Run(options, plan), Report(Lines, WhereTheModuleIs(plan)), Reporting(Run.Run(), Report),
          Recording(Run.Run(), Run.Recorder(), Lines,
                    {options.LogFile, options.NoLog, options.Simulate}),
          Quitting(Run.Run(), Quit) {
        // No beep without a window: an alarm is a log line.
        Run.Alarms().AddNotifier(AlarmLines);
    }
    ~Parts() { Run.Alarms().RemoveNotifier(AlarmLines); }

    RunParts Run;
    StderrBoxes Lines;
    HeadlessReport Report;
    Subscription Reporting;
    RecordingControl Recording;
    LogNotifier AlarmLines;
    QuitWhenClosed Quit;
    Subscription Quitting;
    // SIGTERM, SIGINT, SIGHUP: the close-down, then exit 0.
    SignalBridge CloseOnSignal{SignalBridge::Stopping(), [this] { Run.Run().RequestClose(); }};
};

HeadlessProgram::HeadlessProgram(const Options& options) {
    NameApplication();
    // Nobody is there to ask which of several modules to run.
    const ModuleStart start = PlanModuleStart(options);
    if (start.Plan.NeedsChoice) {
        std::fputs(ChooseWithPortText(start.Modules).toLocal8Bit().constData(), stderr);
        m_exitCode = 2;
        return;
    }
    m_parts = std::make_unique<Parts>(options, start.Plan);
    RunParts& parts = m_parts->Run;
    if (QString error; !parts.StartRemotes(options, error)) {
        std::fprintf(stderr, "kelvora: %s\n", error.toLocal8Bit().constData());
        m_exitCode = 1;
        return;
    }

    // A program waits for the module; one left unfinished is taken up only
    // when asked for, since nobody is there to be asked.
    std::optional<SavedProgram> left;
    ProgramStartUp program =
        StartProgramAtStartUp(parts.Program(), parts.ProgramState(), options.ProgramFile, left);
    if (left)
        program = TakeUpLeftProgram(parts.Program(), *left,
                                    options.ResumeProgram ? LeftProgramChoice::Resume
                                                          : LeftProgramChoice::Leave);
    if (!program.Note.empty())
        std::fprintf(stderr, "kelvora: %s\n", program.Note.c_str());
    if (!program.Problem.empty()) {
        std::fprintf(stderr, "kelvora: %s\n", program.Problem.c_str());
        if (!options.ProgramFile.isEmpty()) {
            m_exitCode = 1;
            return;
        }
    }
    parts.Program().OnRefused = [](const std::string& why) {
        std::fprintf(stderr, "kelvora: %s\n", why.c_str());
    };
    // Without a window the run starts from the set point its module last got,
    // unless --set-point says otherwise; a program taken up goes where it
    // should be instead.
    const FirstSetPoint first = ChooseFirstSetPoint(
        options.FirstSetPoint.value_or(SetPointChoice{true, 0}), parts.SetPointMemoryKept());
    if (!first.Problem.empty())
        std::fprintf(stderr, "kelvora: %s\n", first.Problem.c_str());
    // A program taken up says where it goes itself.
    if (!first.Note.empty() && !parts.Program().ResumeSetPoint())
        std::fprintf(stderr, "kelvora: %s\n", first.Note.c_str());
    parts.Run().Start(
        [&runner = parts.Program(), tenths = first.Tenths] {
            return std::optional<std::int64_t>(runner.ResumeSetPoint().value_or(tenths));
        },
        true);
}

HeadlessProgram::~HeadlessProgram() = default;

void NameApplication() {
    // The name in paths ($XDG_DATA_HOME/kelvora, $XDG_CONFIG_HOME/kelvora);
    // captions and boxes show the title. (A display name is not set: the
    // platform would append it to every window caption.)
    QCoreApplication::setApplicationName(QStringLiteral("kelvora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));
}

} // namespace kelvora
