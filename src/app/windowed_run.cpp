#include "app/windowed_run.h"

#include "app/first_set_point.h"
#include "app/program_start.h"
#include "remote/control_socket_path.h"

#include <QAction>
#include <QTimer>

#include <cstdio>

namespace kelvora {

WindowedRun::WindowedRun(const Options& options, const ModulePlan& plan) : m_parts(options, plan) {}

WindowedRun::~WindowedRun() {
    // What shows the run goes before it, the window last of them.
    m_summons.reset();
    m_programs.reset();
    m_alarms.reset();
    m_recording.reset();
    m_trend.reset();
    m_form.reset();
}

std::unique_ptr<WindowedRun> WindowedRun::Make(const Options& options, const ModulePlan& plan,
                                               QString& error) {
    auto run = std::make_unique<WindowedRun>(options, plan);
    // On failure the run is destroyed here before Start has built a window, so the resets in the
    // destructor meet null pointers.
    if (!run->m_parts.StartRemotes(options, error))
        return nullptr;
    run->Start(options);
    return run;
}

void WindowedRun::Report(const ProgramStartUp& outcome) {
    if (!outcome.Problem.empty())
        m_boxes.Post(BoxKind::Error, QString::fromStdString(outcome.Problem), true);
    if (!outcome.Note.empty())
        std::fprintf(stderr, "kelvora: %s\n", outcome.Note.c_str());
}

void WindowedRun::Start(const Options& options) {
    ModuleRun& run = m_parts.Run();
    m_form = std::make_unique<TForm1>(run, m_boxes);
    // Empty for the run without a name.
    m_form->SetRunName(m_parts.Name().Text);
    // A window left alone costs next to nothing once its cursor holds still.
    m_cursorBlink = std::make_unique<CursorBlinkTimeout>(m_parts.Timers());
    m_trend = std::make_unique<TrendEntry>(*m_form, m_parts.History(), m_boxes);
    m_recording = std::make_unique<RecordingControl>(
        run, m_parts.Recorder(), m_boxes,
        RecordingControl::Choice{options.LogFile, options.NoLog, options.Simulate});
    m_recording->AddMenuEntries(*m_form);
    m_alarms = std::make_unique<AlarmControl>(m_parts.AlarmKeeper());
    m_alarms->AddMenuEntry(*m_form);
    m_programs = std::make_unique<ProgramControl>(m_parts.Program(), run, *m_form, m_boxes);
    m_programs->AddMenuEntries();
    m_programs->ShowPlanIn(*m_trend);
    // A program waits for the module; one left unfinished is offered, and
    // taken up or ended once the operator has answered.
    std::optional<SavedProgram> left;
    Report(StartProgramAtStartUp(m_parts.Program(), m_parts.ProgramState(), options.ProgramFile,
                                 left));
    if (left)
        ProgramControl::AskAboutLeftProgram(
            nullptr, *left, [this, saved = *left](LeftProgramChoice choice) {
                Report(TakeUpLeftProgram(m_parts.Program(), saved, choice));
            });
    if (options.Trend)
        m_trend->Show();
    m_summons =
        std::make_unique<WindowSummons>([this](SummonedWindow window) { ShowWindow(window); });
    const ControlSocketPath control =
        LocateControlSocket(QString::fromStdString(m_parts.Name().Text));
    if (const QString problem = m_summons->Listen(WindowSocketPath(control.Path));
        !problem.isEmpty())
        std::fprintf(stderr, "kelvora: %s\n", problem.toLocal8Bit().constData());
    // The field's 20.0, unless --set-point or the operator's setting says
    // otherwise; a program taken up goes where it should be instead.
    QAction* fromLast = AddStartFromLastEntry(*m_form);
    std::optional<SetPointChoice> choice = options.FirstSetPoint;
    if (!choice && fromLast->isChecked())
        choice = SetPointChoice{true, 0};
    if (choice) {
        const FirstSetPoint first = ChooseFirstSetPoint(*choice, m_parts.SetPointMemoryKept());
        for (const std::string* said : {&first.Problem, &first.Note})
            if (!said->empty())
                std::fprintf(stderr, "kelvora: %s\n", said->c_str());
        m_form->ShowSetPoint(first.Tenths);
    }
    m_form->SetStartSetPointAhead(
        [&runner = m_parts.Program()] { return runner.ResumeSetPoint(); });
    // The start-up runs once the event loop does; a window asked for opens after it.
    TForm1& form = *m_form;
    QTimer::singleShot(0, &form, [&form] { form.FormCreate(); });
    if (options.Show)
        QTimer::singleShot(0, &form, [this, window = *options.Show] { ShowWindow(window); });
}

void WindowedRun::ShowWindow(SummonedWindow window) {
    qCDebug(SummonsLog).noquote() << "opening the" << SummonedWindowName(window) << "window";
    switch (window) {
    case SummonedWindow::Trend:
        m_trend->Show();
        break;
    case SummonedWindow::Alarms:
        m_alarms->OpenDialog(*m_form);
        break;
    case SummonedWindow::Programs:
        m_programs->ShowEditor();
        break;
    }
}

void WindowedRun::CloseWindow() {
    m_boxes.DismissAll();
    m_form->close();
}

bool WindowedRun::CloseDownPending() {
    ModuleRun& run = m_parts.Run();
    if (run.Closed())
        return false;
    run.RequestClose();
    return true;
}

} // namespace kelvora
