// Not a check: with KELVORA_SCREENSHOTS=<folder> set, saves a picture of the
// trend window over a few hours of a two-channel run for the README.
#include "trend/support/trend_rig.h"
#include "trend/support/window_rig.h"

#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

// Four hours: warming towards 35 °C, then 28 °C, with a channel-2 sensor
// open for a while and the module unplugged for twenty minutes.
void FillFourHours(TrendHistory& history) {
    const std::int64_t start = test::TrendBaseMs();
    constexpr std::int64_t Step = 2000;
    double one = 21.5, two = 20.8;
    history.SetChannels(2);
    for (std::int64_t t = 0; t <= 4LL * 3600 * 1000; t += Step) {
        const std::int64_t now = start + t;
        const double target = t < 30LL * 60 * 1000 ? 21.5 : t < 150LL * 60 * 1000 ? 35.0 : 28.0;
        history.SetSetPoint(now, target);
        const bool lost = t >= 95LL * 60 * 1000 && t < 115LL * 60 * 1000;
        if (lost) {
            history.LinkLost(now);
            continue;
        }
        history.LinkBack(now);
        const double seconds = static_cast<double>(t) / 1000.0;
        one += (target - one) * (Step / 1000.0) / 420.0;
        two += (target - 1.5 - two) * (Step / 1000.0) / 900.0;
        const double ripple = 0.15 * std::sin(seconds / 90.0);
        const bool open = t >= 190LL * 60 * 1000 && t < 200LL * 60 * 1000;
        history.AddReadings(now, std::round((one + ripple) * 10) / 10,
                            open ? std::nan("") : std::round((two - ripple / 2) * 10) / 10);
    }
}

TEST(Screenshots, SaveTheTrendWindow) {
    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KELVORA_SCREENSHOTS to a folder to save screenshots";
    QDir().mkpath(folder);
    TrendHistory history;
    FillFourHours(history);
    test::TrendWindowRig rig(&history);
    rig.Window.resize(1000, 560);
    rig.Window.show();
    rig.Window.SetSpan(TrendSpan::All);
    rig.Window.Plot().replot();
    ASSERT_TRUE(rig.Window.grab().save(folder + QStringLiteral("/trend-window.png")));
}

} // namespace
} // namespace kelvora
