// The program with its window.
#include "app/alarm_control.h"
#include "app/event_loop_waiter.h"
#include "app/modes.h"
#include "app/program_control.h"
#include "clock/system_clock.h"
#include "app/recording_control.h"
#include "app/run.h"
#include "app/run_parts.h"
#include "app/trend_entry.h"
#include "app/unix_signals.h"
#include "window/qt_message_boxes.h"
#include "window/tform1.h"

#include <QApplication>

#include <cstdio>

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
    RunParts parts(options, ticks, wait);
    if (QString error; !parts.StartRemotes(options, error)) {
        std::fprintf(stderr, "kelvora: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    QtMessageBoxes boxes;
    TForm1 Form1(parts.Run(), boxes);
    TrendEntry trend(parts.Run(), Form1);
    RecordingControl recording(parts.Run(), parts.Recorder(), boxes,
                               {options.LogFile, options.NoLog, options.Simulate});
    recording.AddMenuEntries(Form1);
    AlarmControl alarms(parts.Alarms());
    alarms.AddMenuEntry(Form1);
    ProgramControl programs(parts.Program(), Form1, boxes);
    programs.AddMenuEntries();
    programs.ShowPlanIn(trend);
    // A program waits for the module; one left unfinished is offered first.
    const ProgramStartUp program = StartProgramAtStartUp(
        parts.Program(), parts.ProgramState(), options.ProgramFile, [](const SavedProgram& saved) {
            return ProgramControl::AskAboutLeftProgram(nullptr, saved);
        });
    if (!program.Problem.empty())
        boxes.Show(BoxKind::Error, QString::fromStdString(program.Problem));
    if (!program.Note.empty())
        std::fprintf(stderr, "kelvora: %s\n", program.Note.c_str());
    if (options.Trend)
        trend.Show();
    // Ctrl+C, the end of the session or the terminal going away closes the
    // window as the close box does. Nobody may be there to answer a box, so
    // open ones are dismissed and later ones not shown.
    UnixSignalBridge closeOnSignal([&Form1, &boxes] {
        boxes.DismissAll();
        Form1.close();
    });
    return RunApplication(app, Form1);
}

} // namespace kelvora
