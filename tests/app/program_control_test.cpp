// A program as the window shows it: its progress after the caption with the
// layout and the field untouched, and the menu's pause, resume and stop.
#include "app/program_control.h"
#include "program_window/program_editor.h"
#include "window/support/window_rig.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

struct ProgramInTheWindow : test::StartedWindowTest {
    ProgramInTheWindow() : StartedWindowTest(test::ModuleWith(2)) {}

    std::map<QString, QRect> Layout() const {
        std::map<QString, QRect> geometry;
        for (const QWidget* widget : rig.Form.findChildren<QWidget*>())
            if (widget->isVisible())
                geometry[widget->objectName() + QStringLiteral("/") +
                         widget->metaObject()->className()] = widget->geometry();
        return geometry;
    }
    std::string Caption() const { return rig.Form.windowTitle().toStdString(); }

    test::VirtualTimer timer{rig.Loop, 100};
    ProgramRunner runner{rig.Run, timer};
    ProgramControl control{runner, rig.Run, rig.Form, rig.Boxes};
};

TEST_F(ProgramInTheWindow, ProgressGoesAfterTheCaptionAndTheMenuPausesResumesAndStops) {
    control.AddMenuEntries();
    const std::string caption = Caption();
    const auto layout = Layout();
    const std::string field = rig.Field();
    EXPECT_FALSE(control.PauseEntry()->isEnabled());
    EXPECT_FALSE(control.StopEntry()->isEnabled());

    Program program;
    program.Steps = {{StepKind::RampAtRate, 25.0, 1.0}, {StepKind::Hold, 0, 0, 10.0}};
    ASSERT_EQ(runner.Start(program, "warm.json"), "");
    rig.Loop.RunFor(60'000);
    // Four minutes of ramp left (and a little), fourteen in all.
    EXPECT_EQ(Caption().rfind(caption + " - program step 1 of 2, 4:0", 0), 0u) << Caption();
    EXPECT_NE(Caption().find(" left, 14:0"), std::string::npos) << Caption();
    EXPECT_EQ(Layout(), layout);
    EXPECT_EQ(rig.Field(), field); // the program's 21.0 went out, the field stays

    control.PauseEntry()->trigger();
    EXPECT_EQ(Caption(), caption + " - program paused at step 1 of 2");
    EXPECT_EQ(control.PauseEntry()->text(), "Resume Program");
    control.PauseEntry()->trigger();
    EXPECT_EQ(runner.Phase(), ProgramPhase::Running);
    control.StopEntry()->trigger();
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(Layout(), layout);
    EXPECT_FALSE(control.StopEntry()->isEnabled());
}

// The editor from the menu: a target beyond the module's limits is shown at
// its field before Run, and new steps of every kind run as they are.
TEST_F(ProgramInTheWindow, TheEditorKnowsTheModulesLimitsAndRunsEachKindOfStep) {
    control.AddMenuEntries();
    control.ShowEditor();
    ProgramEditor& editor = *control.Editor();
    for (const StepKind kind : EditorStepKinds) {
        editor.AddStep();
        const int row = editor.Table()->rowCount() - 1;
        static_cast<QComboBox*>(editor.Table()->cellWidget(row, ProgramEditor::Type))
            ->setCurrentText(EditorKindName(kind));
    }
    editor.Table()->item(0, ProgramEditor::Target)->setText(QStringLiteral("150"));
    EXPECT_EQ(editor.Message().toStdString(),
              "Step 1, To °C: 150 °C is above the module's upper limit, 100.0 °C");
    EXPECT_FALSE(editor.RunButton()->isEnabled());
    editor.RunButton()->click();
    EXPECT_EQ(runner.Phase(), ProgramPhase::Idle);

    editor.Table()->item(0, ProgramEditor::Target)->setText(QStringLiteral("40"));
    editor.RunButton()->click();
    EXPECT_EQ(runner.Phase(), ProgramPhase::Running) << editor.Message().toStdString();
    EXPECT_EQ(runner.Status().Steps, 4u);
    EXPECT_TRUE(editor.isHidden());
}

} // namespace
} // namespace kelvora
