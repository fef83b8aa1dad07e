#pragma once

#include "app/program_start.h"
#include "program/program_runner.h"
#include "window/message_boxes.h"

#include <QObject>

#include <memory>

class QAction;

namespace kelvora {

class ProgramEditor;
class TForm1;
class TrendEntry;

// Set-point programs as the main window offers them: "Programs…" (the
// editor), "Pause Program" / "Resume Program" and "Stop Program" in its
// context menu, and the program's progress after the caption (the window's
// layout stays as it is).
class ProgramControl final : public QObject {
public:
    // `run` is the runner's: the editor checks targets against its module's
    // limits once they are known.
    ProgramControl(ProgramRunner& runner, const ModuleRun& run, TForm1& window,
                   MessageBoxes& boxes);
    ~ProgramControl() override;

    void AddMenuEntries();
    // Draws the plan ahead in the trend window while a program runs.
    void ShowPlanIn(TrendEntry& trend) { m_trend = &trend; }
    // Opens the editor, or brings it to the front.
    void ShowEditor();
    ProgramEditor* Editor() const { return m_editor.get(); }
    QAction* PauseEntry() const { return m_pause; }
    QAction* StopEntry() const { return m_stop; }

    // The window's question about a program an earlier run left unfinished;
    // returns at once, and `answered` is told the choice when the operator
    // has made it.
    static void AskAboutLeftProgram(QWidget* parent, const SavedProgram& saved,
                                    std::function<void(LeftProgramChoice)> answered);

private:
    void Update();

    ProgramRunner& m_runner;
    const ModuleRun& m_run;
    TForm1& m_window;
    MessageBoxes& m_boxes;
    std::unique_ptr<ProgramEditor> m_editor;
    TrendEntry* m_trend = nullptr;
    QAction* m_pause = nullptr;
    QAction* m_stop = nullptr;
};

} // namespace kelvora
