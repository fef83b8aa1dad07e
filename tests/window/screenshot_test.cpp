// Not a check: with KELVORA_SCREENSHOTS=<folder> set, saves pictures of the
// real window in both layouts and during an alarm for the README.
#include "alarm/alarm_engine.h"
#include "window/support/window_rig.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(Screenshots, SaveBothLayouts) {
    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KELVORA_SCREENSHOTS to a folder to save screenshots";
    QDir().mkpath(folder);
    for (int channels : {1, 2}) {
        test::WindowRig rig(test::ModuleWith(channels));
        rig.Module.Model.Channels[0].Temperature = 23.7;
        rig.Module.Model.Channels[1].Temperature = -4.2;
        rig.Create();
        const QString name = QStringLiteral("%1/window-%2-channel.png").arg(folder).arg(channels);
        ASSERT_TRUE(rig.Form.grab().save(name));
    }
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
    AlarmEngine engine(rig.Run, settings);
    rig.Module.Model.Channels[0].Temperature = 31.2;
    rig.Module.Model.Channels[1].Temperature = 23.7;
    rig.Create();
    // Offscreen there is no title bar: the caption is drawn above the window.
    const QPixmap window = rig.Form.grab();
    QPixmap picture(window.width(), window.height() + 24);
    picture.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, window.width() - 16, 24), Qt::AlignVCenter | Qt::AlignLeft,
                     rig.Form.windowTitle());
    painter.drawPixmap(0, 24, window);
    painter.end();
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/window-alarm.png")));
}

} // namespace
} // namespace kelvora
