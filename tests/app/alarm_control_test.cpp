// The "Alarms…" entry of the window's context menu: its dialog shows the
// alarms in force, and what the operator accepts is remembered and in force.
#include "app/alarm_control.h"

#include "alarm/alarm_engine.h"
#include "alarm_window/alarm_dialog.h"
#include "app/settings.h"
#include "window/support/window_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(AlarmControl, TheDialogShowsTheAlarmsAndWhatItAcceptsIsSavedAndInForce) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    test::WindowRig rig;
    AlarmSettings before;
    before.Channels[1].LowOn = true;
    before.Channels[1].Low = -5.5;
    before.ReachedSeconds = 90;
    AlarmEngine engine(rig.Run, before);
    AlarmControl control(engine);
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

TEST(AlarmControl, AskedAgainWhileTheDialogIsOpenItBringsThatOneBack) {
    // As the desktop's Alarms action may ask a window whose dialog is open.
    test::WindowRig rig;
    AlarmEngine engine(rig.Run);
    AlarmControl control(engine);
    control.OpenDialog(rig.Form);
    control.OpenDialog(rig.Form);
    EXPECT_EQ(rig.Form.findChildren<AlarmDialog*>().size(), 1);
    rig.Form.findChild<AlarmDialog*>()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once it has gone, a new one.
    control.OpenDialog(rig.Form);
    EXPECT_EQ(rig.Form.findChildren<AlarmDialog*>().size(), 1);
    rig.Form.findChild<AlarmDialog*>()->reject();
}

} // namespace
} // namespace kelvora
