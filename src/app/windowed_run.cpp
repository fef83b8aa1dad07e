#include "app/windowed_run.h"

#include "app/program_start.h"
#include "app/run.h"

#include <cstdio>

namespace kelvora {

WindowedRun::WindowedRun(const Options& options, const ModulePlan& plan, TickSource& ticks,
                         Waiter& wait)
    : m_parts(options, plan, ticks, wait) {}

WindowedRun::~WindowedRun() {
    // What shows the run goes before it, the window last of them.
    m_programs.reset();
    m_alarms.reset();
    m_recording.reset();
    m_trend.reset();
    m_form.reset();
}

std::unique_ptr<WindowedRun> WindowedRun::Make(const Options& options, const ModulePlan& plan,
                                               TickSource& ticks, Waiter& wait, QString& error) {
    auto run = std::make_unique<WindowedRun>(options, plan, ticks, wait);
    if (!run->m_parts.StartRemotes(options, error))
        return nullptr;
    run->Start(options);
    return run;
}

void WindowedRun::Start(const Options& options) {
    ModuleRun& run = m_parts.Run();
    m_form = std::make_unique<TForm1>(run, m_boxes);
    m_trend = std::make_unique<TrendEntry>(run, *m_form);
    m_recording = std::make_unique<RecordingControl>(
        run, m_parts.Recorder(), m_boxes,
        RecordingControl::Choice{options.LogFile, options.NoLog, options.Simulate});
    m_recording->AddMenuEntries(*m_form);
    m_alarms = std::make_unique<AlarmControl>(m_parts.Alarms());
    m_alarms->AddMenuEntry(*m_form);
    m_programs = std::make_unique<ProgramControl>(m_parts.Program(), *m_form, m_boxes);
    m_programs->AddMenuEntries();
    m_programs->ShowPlanIn(*m_trend);
    // A program waits for the module; one left unfinished is offered first.
    const ProgramStartUp program =
        StartProgramAtStartUp(m_parts.Program(), m_parts.ProgramState(), options.ProgramFile,
                              [](const SavedProgram& saved) {
                                  return ProgramControl::AskAboutLeftProgram(nullptr, saved);
                              });
    if (!program.Problem.empty())
        m_boxes.Show(BoxKind::Error, QString::fromStdString(program.Problem));
    if (!program.Note.empty())
        std::fprintf(stderr, "kelvora: %s\n", program.Note.c_str());
    if (options.Trend)
        m_trend->Show();
    QueueStartUp(*m_form);
}

void WindowedRun::CloseWindow() {
    m_boxes.DismissAll();
    m_form->close();
}

void WindowedRun::Close() {
    m_form->FormClose();
}

} // namespace kelvora
