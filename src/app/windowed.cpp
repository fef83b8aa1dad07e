// The program with its window.
#include "app/alarm_control.h"
#include "app/modes.h"
#include "app/program_control.h"
#include "app/program_start.h"
#include "app/recording_control.h"
#include "app/run_parts.h"
#include "app/trend_entry.h"
#include "app/unix_signals.h"
#include "window/qt_message_boxes.h"
#include "window/tform1.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace kelvora {

struct WindowedProgram::Parts {
    explicit Parts(const Options& options)
        : Run(options), Form1(Run.Run(), Boxes), Trend(Run.Run(), Form1),
          Recording(Run.Run(), Run.Recorder(), Boxes,
                    {options.LogFile, options.NoLog, options.Simulate}),
          Alarms(Run.Alarms()), Programs(Run.Program(), Form1, Boxes) {}

    // A program's start-up sentence: a problem in a box, a note on stderr.
    void Report(const ProgramStartUp& outcome) {
        if (!outcome.Problem.empty())
            Boxes.Post(BoxKind::Error, QString::fromStdString(outcome.Problem), true);
        if (!outcome.Note.empty())
            std::fprintf(stderr, "kelvora: %s\n", outcome.Note.c_str());
    }

    RunParts Run;
    QtMessageBoxes Boxes;
    TForm1 Form1;
    TrendEntry Trend;
    RecordingControl Recording;
    AlarmControl Alarms;
    ProgramControl Programs;
    // Ctrl+C, the end of the session or the terminal going away closes the
    // window as the close box does. Nobody may be there to answer a box, so
    // open ones are dismissed and later ones not shown.
    UnixSignalBridge CloseOnSignal{[this] {
        Boxes.DismissAll();
        Form1.close();
    }};
};

WindowedProgram::WindowedProgram(const Options& options) {
    NameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvora"));
    // Boxes appear before the window; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    m_parts = std::make_unique<Parts>(options);
    Parts& parts = *m_parts;
    if (QString error; !parts.Run.StartRemotes(options, error)) {
        std::fprintf(stderr, "kelvora: %s\n", error.toLocal8Bit().constData());
        m_exitCode = 1;
        return;
    }
    parts.Recording.AddMenuEntries(parts.Form1);
    parts.Alarms.AddMenuEntry(parts.Form1);
    parts.Programs.AddMenuEntries();
    parts.Programs.ShowPlanIn(parts.Trend);

    // A program waits for the module; one left unfinished is offered, and
    // taken up or ended once the operator has answered.
    std::optional<SavedProgram> left;
    parts.Report(StartProgramAtStartUp(parts.Run.Program(), parts.Run.ProgramState(),
                                       options.ProgramFile, left));
    if (left)
        ProgramControl::AskAboutLeftProgram(nullptr, *left,
                                            [&parts, saved = *left](LeftProgramChoice choice) {
                                                parts.Report(TakeUpLeftProgram(
                                                    parts.Run.Program(), saved, choice));
                                            });
    if (options.Trend)
        parts.Trend.Show();
    // The start-up runs once the event loop does.
    TForm1& form = parts.Form1;
    QTimer::singleShot(0, &form, [&form] { form.FormCreate(); });
}

WindowedProgram::~WindowedProgram() = default;

bool WindowedProgram::CloseDownPending() {
    ModuleRun& run = m_parts->Run.Run();
    if (run.Closed())
        return false;
    run.RequestClose();
    return true;
}

} // namespace kelvora
