// Not a check: with KELVORA_SCREENSHOTS=<folder> set, saves pictures of the
// real window in both layouts for the README.
#include "window/support/window_rig.h"

#include <QDir>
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

} // namespace
} // namespace kelvora
