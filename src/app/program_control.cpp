/*
 * Puts set-point programs into the main window's menu and shows how the running one stands.
 * Control goes one way: the entries and the editor call the runner, and the runner's OnChanged
 * comes back to Update, which redraws caption, planned curve and entries from the runner's status.
 * The click handlers therefore leave the entries' look alone. The question about a left program
 * stands apart: it uses no ProgramControl and only passes the choice on.
 */
#include "app/program_control.h"

#include "app/trend_entry.h"
#include "program/planned_curve.h"
#include "program_window/program_editor.h"
#include "window/tform1.h"

#include <QDateTime>

#include <QAction>
#include <QMessageBox>
#include <QPushButton>

namespace kelvora {

ProgramControl::ProgramControl(ProgramRunner& runner, const ModuleRun& run, TForm1& window,
                               MessageBoxes& boxes)
    : m_runner(runner), m_run(run), m_window(window), m_boxes(boxes) {
    m_runner.OnChanged = [this] { Update(); };
    m_runner.OnRefused = [this](const std::string& why) {
        m_boxes.Post(BoxKind::Error, QString::fromStdString(why), false);
    };
}

// The runner is only referred to and its callbacks capture this object, so they are cleared here;
// a later change would otherwise call into a destroyed one.
ProgramControl::~ProgramControl() {
    m_runner.OnChanged = nullptr;
    m_runner.OnRefused = nullptr;
}

void ProgramControl::AddMenuEntries() {
    m_window.AddMenuSeparator();
    auto* programs = new QAction(QStringLiteral("Programs…"), &m_window);
    programs->setObjectName(QStringLiteral("ProgramsEntry"));
    programs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(programs, &QAction::triggered, this, [this] { ShowEditor(); });
    m_window.AddMenuAction(programs);
    m_pause = new QAction(QStringLiteral("Pause Program"), &m_window);
    m_pause->setObjectName(QStringLiteral("PauseProgramEntry"));
    // The phase is read at the click, so one entry serves both ways.
    connect(m_pause, &QAction::triggered, this, [this] {
        if (m_runner.Phase() == ProgramPhase::Paused)
            m_runner.Resume();
        else
            m_runner.Pause();
    });
    m_window.AddMenuAction(m_pause);
    m_stop = new QAction(QStringLiteral("Stop Program"), &m_window);
    m_stop->setObjectName(QStringLiteral("StopProgramEntry"));
    connect(m_stop, &QAction::triggered, this, [this] { m_runner.Stop(); });
    m_window.AddMenuAction(m_stop);
    // Gives the new entries their first state; until now Update had none to set.
    Update();
}

void ProgramControl::ShowEditor() {
    if (!m_editor) {
        m_editor = std::make_unique<ProgramEditor>(&m_window);
        // A widget with a parent is otherwise drawn inside it; the flag gives the editor its own
        // window.
        m_editor->setWindowFlag(Qt::Window);
        m_editor->OnRun = [this](const Program& program, const std::string& file) {
            return m_runner.Start(program, file);
        };
        // Read afresh at each call, so limits that become known after the editor was made still
        // count; nullopt until then.
        m_editor->ModuleLimits = [this]() -> SetPointRange {
            const std::optional<SetPointLimits>& limits = m_run.Snapshot().Limits;
            if (!limits)
                return std::nullopt;
            return std::make_pair(limits->Minimum(), limits->Maximum());
        };
    }
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}

void ProgramControl::Update() {
    const ProgramStatus status = m_runner.Status();
    m_window.SetCaptionNote(ProgramStatusText(status));
    const bool under = status.Phase != ProgramPhase::Idle;
    if (m_trend != nullptr && m_trend->Window() != nullptr) {
        m_trend->SetPlannedCurve(PlannedCurveFrom(m_runner, QDateTime::currentMSecsSinceEpoch()));
    }
    // Stands for m_stop too: AddMenuEntries makes both before it calls Update.
    if (m_pause != nullptr) {
        m_pause->setText(status.Phase == ProgramPhase::Paused ? QStringLiteral("Resume Program")
                                                              : QStringLiteral("Pause Program"));
        // Paused gives an enabled "Resume Program"; a phase that is neither Running, Paused nor
        // Idle greys this entry, yet Stop stays usable.
        m_pause->setEnabled(status.Phase == ProgramPhase::Running ||
                            status.Phase == ProgramPhase::Paused);
        m_stop->setEnabled(under);
    }
}

void ProgramControl::AskAboutLeftProgram(QWidget* parent, const SavedProgram& saved,
                                         std::function<void(LeftProgramChoice)> answered) {
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Unfinished program"),
                        QString::fromStdString(
                            "A set-point program was still running: " + DescribeLeftProgram(saved) +
                            ".\n\nResume it where it should be now, or stop it "
                            "(at the end " +
                            DescribeEnd(saved.Steps) + ")?"),
                        QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("LeftProgramQuestion"));
    // Nobody keeps the pointer, so the box frees itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* resume = box->addButton(QStringLiteral("Resume"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Stop"), QMessageBox::RejectRole);
    box->setDefaultButton(resume);
    // Whatever is not the Resume button counts as Stop, Escape included; Leave is never answered
    // here.
    QObject::connect(box, &QDialog::finished, box, [box, resume, answered = std::move(answered)] {
        answered(box->clickedButton() == resume ? LeftProgramChoice::Resume
                                                : LeftProgramChoice::Stop);
    });
    box->open();
}

} // namespace kelvora
