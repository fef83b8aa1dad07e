// Not a check: with KELVORA_SCREENSHOTS=<folder> set, saves pictures of the
// real window in both layouts, during an alarm and during a program for the
// README.
#include "alarm/alarm_engine.h"
#include "app/program_control.h"
#include "program/program_runner.h"
#include "window/support/window_rig.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(Screenshots, SaveBothLayouts) {
    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    // An unset variable reads as an empty string, so unset and empty both skip.
    if (folder.isEmpty())
        GTEST_SKIP() << "set KELVORA_SCREENSHOTS to a folder to save screenshots";
    QDir().mkpath(folder);
    for (int channels : {1, 2}) {
        test::WindowRig rig(test::ModuleWith(channels));
        // Set before Create(), whose readings fill the displays; no poll runs before the picture
        // is taken.
        rig.Module.Model.Channels[0].Temperature = 23.7;
        rig.Module.Model.Channels[1].Temperature = -4.2;
        rig.Create();
        const QString name = QStringLiteral("%1/window-%2-channel.png").arg(folder).arg(channels);
        ASSERT_TRUE(rig.Form.grab().save(name));
    }
}

// The caption drawn above the window: offscreen there is no title bar.
QPixmap WithCaption(QWidget& form) {
    // Grabbed first because the picture takes its size from it: the same width, 24 pixels more in
    // height for the caption strip, and the window drawn from y = 24 down.
    const QPixmap window = form.grab();
    QPixmap picture(window.width(), window.height() + 24);
    picture.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, window.width() - 16, 24), Qt::AlignVCenter | Qt::AlignLeft,
                     form.windowTitle());
    painter.drawPixmap(0, 24, window);
    // Painting has to end before the pixmap is handed back, as a paint device must outlive the
    // painter active on it.
    painter.end();
    return picture;
}

// A program under way: its progress after the caption, its set point grey in
// the field.
TEST(Screenshots, SaveAProgram) {
    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KELVORA_SCREENSHOTS to a folder to save screenshots";
    QDir().mkpath(folder);
    test::WindowRig rig(test::ModuleWith(2));
    rig.Module.Model.Channels[0].Temperature = 24.6;
    rig.Module.Model.Channels[1].Temperature = 23.9;
    rig.Create();
    // Timer, runner and control are declared in the order in which each is handed to the next, so
    // they are destroyed in the reverse order and none outlives what it was given.
    test::VirtualTimer timer{rig.Loop, 100};
    ProgramRunner runner(rig.Run, timer);
    ProgramControl control(runner, rig.Run, rig.Form, rig.Boxes);
    Program program;
    program.Steps = {{StepKind::RampAtRate, 30.0, 0.5}, {StepKind::Hold, 0, 0, 60.0}};
    // An empty answer from Start() means that the program is running; a text would be shown as the
    // failure.
    ASSERT_EQ(runner.Start(program, "warm.json"), "");
    // 570,000 ms of virtual time, so 9 min 30 s of the program pass without a real wait.
    rig.Loop.RunFor(9 * 60'000 + 30'000);
    rig.Settle();
    // Keeps a picture from being saved when the field does not show the program's set point.
    ASSERT_TRUE(rig.Form.FieldShowsProgram());
    ASSERT_TRUE(WithCaption(rig.Form).save(folder + QStringLiteral("/window-program.png")));
}

TEST(Screenshots, SaveAnAlarm) {
    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KELVORA_SCREENSHOTS to a folder to save screenshots";
    QDir().mkpath(folder);
    test::WindowRig rig(test::ModuleWith(2));
    AlarmSettings settings;
    settings.Channels[0].HighOn = true;
    settings.Channels[0].High = 30.0;
    // Built before Create(), so the start-up's first reading already meets the limit: 31.2 lies
    // above the 30.0 set for the first channel. The second channel has no limit switched on here.
    AlarmEngine engine(rig.Run, settings);
    rig.Module.Model.Channels[0].Temperature = 31.2;
    rig.Module.Model.Channels[1].Temperature = 23.7;
    rig.Create();
    ASSERT_TRUE(WithCaption(rig.Form).save(folder + QStringLiteral("/window-alarm.png")));
}

} // namespace
} // namespace kelvora
