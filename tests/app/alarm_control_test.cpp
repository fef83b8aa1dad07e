// The "Alarms…" entry of the window's context menu: its dialog shows the
// alarms in force, what the operator accepts is remembered and in force, a
// bad value is refused in the dialog, and a change made elsewhere shows in it.
#include "app/alarm_control.h"

#include "alarm/alarm_engine.h"
#include "alarm_window/alarm_dialog.h"
#include "app/settings.h"
#include "window/support/window_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// Drives the Alarms dialog of a window and checks what reaches the alarm engine. An
// AlarmSettingsKeeper stands between the two: what the dialog accepts goes through it to the
// engine and to the save callback, if there is one, and a change made through the keeper shows in
// an open dialog. The dialog is found by type among the form's children and its fields by object
// name. A closed dialog is deleted later, so posted deletions have to be delivered before the next
// one is looked up.
TEST(AlarmControl, TheDialogShowsTheAlarmsAndWhatItAcceptsIsSavedAndInForce) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Settings kept under this variable land in the temporary folder instead of the user's own;
    // the last line of the test puts the old value back.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    test::WindowRig rig;
    // Values unlike the defaults, so a dialog that showed a fresh AlarmSettings would fail the
    // first comparison.
    AlarmSettings before;
    before.Channels[1].LowOn = true;
    before.Channels[1].Low = -5.5;
    before.ReachedSeconds = 90;
    AlarmEngine engine(rig.Run, before);
    // The callback writes to the same store that the test reads back through OpenSettings further
    // down.
    AlarmSettingsKeeper keeper(engine, [](const AlarmSettings& settings) {
        SaveAlarmSettings(*OpenSettings(), settings);
    });
    AlarmControl control(keeper);
    control.AddMenuEntry(rig.Form);
    QAction* entry = rig.Form.findChild<QAction*>(QStringLiteral("AlarmsEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Alarms\u2026"));

    // Cancel changes nothing.
    entry->trigger();
    auto* dialog = rig.Form.findChild<AlarmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Settings(), before);
    dialog->findChild<QCheckBox*>(QStringLiteral("linkLostOn"))->setChecked(true);
    dialog->reject();
    // No event loop runs here, so the deletion is delivered by hand; otherwise the next findChild
    // could return the cancelled dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(engine.Settings(), before);

    entry->trigger();
    dialog = rig.Form.findChild<AlarmDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("channel1HighOn"))->setChecked(true);
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("channel1High"))->setValue(37.5);
    dialog->findChild<QCheckBox*>(QStringLiteral("channel2LowOn"))->setChecked(false);
    dialog->findChild<QCheckBox*>(QStringLiteral("reachedOn"))->setChecked(true);
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("reachedBand"))->setValue(0.3);
    dialog->findChild<QSpinBox*>(QStringLiteral("reachedSeconds"))->setValue(120);
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("hysteresis"))->setValue(1.0);
    dialog->findChild<QCheckBox*>(QStringLiteral("notRespondingOn"))->setChecked(true);
    dialog->accept();

    // Built from the old settings: channel 2 keeps its -5.5 although its low limit is now off.
    AlarmSettings after = before;
    after.Channels[0].HighOn = true;
    after.Channels[0].High = 37.5;
    after.Channels[1].LowOn = false;
    after.ReachedOn = true;
    after.ReachedBand = 0.3;
    after.ReachedSeconds = 120;
    after.Hysteresis = 1.0;
    after.NotRespondingOn = true;
    EXPECT_EQ(engine.Settings(), after);
    QStringList problems;
    // Read from the store and not from the engine, which shows that the save callback ran as well.
    EXPECT_EQ(LoadAlarmSettings(*OpenSettings(), &problems), after);
    EXPECT_TRUE(problems.isEmpty());
    // The next dialog starts from them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    entry->trigger();
    dialog = rig.Form.findChild<AlarmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Settings(), after);
    dialog->reject();

    qputenv("XDG_CONFIG_HOME", saved);
}

// The first dialog is still open at the second call, so a count of one means it was reused.
TEST(AlarmControl, AskedAgainWhileTheDialogIsOpenItBringsThatOneBack) {
    // As the desktop's Alarms action may ask a window whose dialog is open.
    test::WindowRig rig;
    AlarmEngine engine(rig.Run);
    // With no callback the keeper still works and nothing is saved.
    AlarmSettingsKeeper keeper(engine, nullptr);
    AlarmControl control(keeper);
    control.OpenDialog(rig.Form);
    control.OpenDialog(rig.Form);
    EXPECT_EQ(rig.Form.findChildren<AlarmDialog*>().size(), 1);
    rig.Form.findChild<AlarmDialog*>()->reject();
    // Without this the rejected dialog could still be a child of the form and be counted or
    // brought back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once it has gone, a new one.
    control.OpenDialog(rig.Form);
    EXPECT_EQ(rig.Form.findChildren<AlarmDialog*>().size(), 1);
    rig.Form.findChild<AlarmDialog*>()->reject();
}

// The dialog opened from the menu, with its fields by name.
struct OpenDialog {
    // AddMenuEntry has to come first, since the entry is triggered without a check. Dialog stays
    // null if none appeared, so each test asserts it before using Find.
    explicit OpenDialog(test::WindowRig& rig) {
        rig.Form.findChild<QAction*>(QStringLiteral("AlarmsEntry"))->trigger();
        Dialog = rig.Form.findChild<AlarmDialog*>();
    }
    // Gives null when no child of that type has the name.
    template <typename Field> Field* Find(const char* name) const {
        return Dialog->findChild<Field*>(QString::fromLatin1(name));
    }
    AlarmDialog* Dialog = nullptr;
};

TEST(AlarmControl, ABadThresholdIsRefusedInTheDialogWithTheSharedSentence) {
    test::WindowRig rig;
    // A low limit of 20.0 is in force, so a high limit of 10.0 would lie below it and is refused,
    // while 30.0 is taken.
    AlarmSettings before;
    before.Channels[0].LowOn = true;
    before.Channels[0].Low = 20.0;
    AlarmEngine engine(rig.Run, before);
    int saves = 0;
    AlarmSettingsKeeper keeper(engine, [&](const AlarmSettings&) { ++saves; });
    AlarmControl control(keeper);
    control.AddMenuEntry(rig.Form);

    OpenDialog open(rig);
    ASSERT_NE(open.Dialog, nullptr);
    auto* problem = open.Find<QLabel>("problem");
    ASSERT_NE(problem, nullptr);
    // isHidden asks about the label itself, whereas isVisible would also depend on its parents
    // being shown.
    EXPECT_TRUE(problem->isHidden());
    open.Find<QCheckBox>("channel1HighOn")->setChecked(true);
    open.Find<QDoubleSpinBox>("channel1High")->setValue(10.0);
    open.Dialog->accept();

    // The same two edits, applied to the same settings without the dialog, give the sentence to
    // expect, so its wording is not repeated here.
    AlarmSettingsChange asked;
    asked.Channels[0].HighOn = true;
    asked.Channels[0].High = 10.0;
    const std::string sentence = ApplyAlarmChange(before, asked).Problem;
    // An empty sentence would mean that the change was accepted, and there would be nothing to
    // compare.
    ASSERT_FALSE(sentence.empty());
    EXPECT_EQ(problem->text().toStdString(), sentence);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(open.Dialog->isVisible());
    // Rejected is also the result a dialog starts with; accepting it would have changed this.
    EXPECT_EQ(open.Dialog->result(), QDialog::Rejected);
    EXPECT_EQ(engine.Settings(), before);
    EXPECT_EQ(saves, 0);

    // Put right, it is taken and the dialog closes.
    open.Find<QDoubleSpinBox>("channel1High")->setValue(30.0);
    open.Dialog->accept();
    // The pointer is still good after closing, because the deletion waits for the event loop.
    EXPECT_FALSE(open.Dialog->isVisible());
    EXPECT_TRUE(engine.Settings().Channels[0].HighOn);
    EXPECT_EQ(engine.Settings().Channels[0].High, 30.0);
    EXPECT_EQ(saves, 1);
}

TEST(AlarmControl, AChangeMadeElsewhereShowsInTheOpenDialogBesideTheOperatorsEdits) {
    test::WindowRig rig;
    AlarmEngine engine(rig.Run, AlarmSettings{});
    AlarmSettingsKeeper keeper(engine, nullptr);
    AlarmControl control(keeper);
    control.AddMenuEntry(rig.Form);

    OpenDialog open(rig);
    ASSERT_NE(open.Dialog, nullptr);
    // The operator is editing channel 2's low limit.
    open.Find<QDoubleSpinBox>("channel2Low")->setValue(-3.5);
    // A client sets channel 1's high limit and channel 2's low limit.
    AlarmSettingsChange remote;
    remote.Channels[0].HighOn = true;
    remote.Channels[0].High = 45.5;
    // The field the operator is editing: -3.5 has to stay on screen and win on OK, not 2.0.
    remote.Channels[1].Low = 2.0;
    ASSERT_TRUE(keeper.Change(remote).Settings);

    EXPECT_TRUE(open.Find<QCheckBox>("channel1HighOn")->isChecked());
    EXPECT_EQ(open.Find<QDoubleSpinBox>("channel1High")->value(), 45.5);
    EXPECT_EQ(open.Find<QDoubleSpinBox>("channel2Low")->value(), -3.5);
    // OK hands on only the operator's edit: the client's change stays.
    open.Dialog->accept();
    // Channel 2's low limit stays off: here a threshold without its switch sets only the number,
    // unlike a lone threshold in the settings file.
    AlarmSettings expected;
    expected.Channels[0].HighOn = true;
    expected.Channels[0].High = 45.5;
    expected.Channels[1].Low = -3.5;
    EXPECT_EQ(engine.Settings(), expected);
}

} // namespace
} // namespace kelvora
