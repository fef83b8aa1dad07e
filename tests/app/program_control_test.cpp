// A program as the window shows it: its progress after the caption with the
// layout untouched, its set point grey in the field, and the menu's pause,
// resume and stop.
#include "app/program_control.h"
#include "program_window/program_editor.h"
#include "window/support/window_rig.h"

#include "controller/text_conversion.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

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
    // The field shows what the program last sent, grey.
    EXPECT_EQ(rig.Field(), FormatTenths(*rig.Run.Snapshot().SetPointTenths, "."));
    EXPECT_NE(rig.Field(), "20.0");
    EXPECT_TRUE(rig.Form.FieldShowsProgram());

    control.PauseEntry()->trigger();
    EXPECT_EQ(Caption(), caption + " - program paused at step 1 of 2");
    EXPECT_EQ(control.PauseEntry()->text(), "Resume Program");
    control.PauseEntry()->trigger();
    EXPECT_EQ(runner.Phase(), ProgramPhase::Running);
    control.StopEntry()->trigger();
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(Layout(), layout);
    EXPECT_FALSE(rig.Form.FieldShowsProgram());
    EXPECT_FALSE(control.StopEntry()->isEnabled());
}

// The operator types over the program's grey set point: the text turns red
// and stays theirs while the program goes on; their Set ends the program's
// hold on it (it pauses the program), and once a program runs again the
// field follows it in grey. With no program the field is red.
TEST_F(ProgramInTheWindow, TypingOverTheProgramsSetPointMakesTheFieldTheOperators) {
    const QColor red = rig.Form.Edit1->palette().color(QPalette::Text);
    Program program;
    program.Steps = {{StepKind::RampAtRate, 30.0, 6.0}};
    ASSERT_EQ(runner.Start(program, "warm.json"), "");
    rig.Loop.RunFor(10'000);
    ASSERT_TRUE(rig.Form.FieldShowsProgram());
    const QColor grey = rig.Form.Edit1->palette().color(QPalette::Text);
    EXPECT_NE(grey, red);
    EXPECT_EQ(grey.red(), grey.blue()); // a grey, not a colour of its own

    QTest::keyClicks(rig.Form.Edit1, "2");
    EXPECT_FALSE(rig.Form.FieldShowsProgram());
    EXPECT_EQ(rig.Form.Edit1->palette().color(QPalette::Text), red);
    const std::string typed = rig.Field();
    rig.Loop.RunFor(10'000);
    EXPECT_EQ(rig.Field(), typed); // the program went on, the typing stays

    rig.Form.Edit1->setText(QStringLiteral("24.5"));
    rig.Form.Button1Click();
    rig.Settle();
    EXPECT_EQ(runner.Phase(), ProgramPhase::Paused);
    rig.Loop.RunFor(5'000);
    EXPECT_EQ(rig.Run.Snapshot().SetPointTenths, 245);
    EXPECT_EQ(rig.Field(), "24.5");
    EXPECT_FALSE(rig.Form.FieldShowsProgram());
    runner.Resume();
    rig.Loop.RunFor(5'000);
    EXPECT_TRUE(rig.Form.FieldShowsProgram());
    EXPECT_EQ(rig.Field(), FormatTenths(*rig.Run.Snapshot().SetPointTenths, "."));
    runner.Stop();
    EXPECT_FALSE(rig.Form.FieldShowsProgram());
    EXPECT_EQ(rig.Form.Edit1->palette().color(QPalette::Text), red);
}

// Ramping on, the window's Set goes as a ramp: no pause, Set stays on, the
// field follows the ramp in grey to its target and ends red.
TEST_F(ProgramInTheWindow, ASetFromTheWindowRampsWhileRampingIsOn) {
    ASSERT_EQ(runner.SetRamp({true, 6.0}), "");
    rig.Form.Edit1->setText(QStringLiteral("22.0"));
    rig.Form.Button1Click();
    rig.Loop.RunFor(10'000);
    EXPECT_TRUE(runner.Ramping());
    EXPECT_TRUE(rig.Form.Button1->isEnabled());
    EXPECT_TRUE(rig.Form.FieldShowsProgram());
    const std::int64_t now = *rig.Run.Snapshot().SetPointTenths;
    EXPECT_GT(now, 200);
    EXPECT_LT(now, 220);
    EXPECT_EQ(rig.Field(), FormatTenths(now, "."));
    rig.Loop.RunFor(20'000);
    rig.Settle();
    EXPECT_FALSE(runner.Ramping());
    EXPECT_EQ(rig.Field(), "22.0");
    EXPECT_FALSE(rig.Form.FieldShowsProgram());
    EXPECT_NE(runner.SetRamp({true, 0.0}), "");
    EXPECT_EQ(runner.Ramp().RatePerMinute, 6.0);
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
