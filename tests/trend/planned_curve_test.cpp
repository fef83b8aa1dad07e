// A running program's plan in the trend window: drawn ahead of the latest
// reading, kept in view while following, and gone when the program ends.
// With KELVORA_SCREENSHOTS=<folder> set, it also saves a picture for the
// README.
#include "trend/support/trend_rig.h"
#include "trend/support/window_rig.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

constexpr std::int64_t Minute = 60'000;

TEST(PlannedCurve, ItShowsAheadOfNowWhileFollowingAndGoesAway) {
    // An hour of a ramp from 20 °C at 0.25 °C/min, readings lagging behind.
    TrendHistory history;
    history.SetChannels(2);
    const std::int64_t start = test::TrendBaseMs();
    double bath = 20.0;
    for (std::int64_t t = 0; t <= 60 * Minute; t += 2000) {
        const double setPoint =
            std::floor((20.0 + 0.25 * static_cast<double>(t) / Minute) * 10) / 10;
        history.SetSetPoint(start + t, setPoint);
        bath += (setPoint - bath) * 2.0 / 300.0;
        history.AddReadings(start + t, std::round(bath * 10) / 10,
                            std::round((bath - 0.8) * 10) / 10);
    }
    const std::int64_t now = start + 60 * Minute;
    test::TrendWindowRig rig(&history);
    rig.Window.resize(1000, 560);
    rig.Window.show();
    rig.Window.SetSpan(TrendSpan::EightHours);

    // The rest of the ramp to 40 °C, an hour's hold, then down to 25 °C.
    rig.Window.SetPlannedCurve({{now, 35.0},
                                {now + 20 * Minute, 40.0},
                                {now + 80 * Minute, 40.0},
                                {now + 110 * Minute, 25.0}});
    ASSERT_NE(rig.Window.PlannedCurve(), nullptr);
    const QCPRange range = rig.Window.VisibleRange();
    // Following: the latest reading three quarters along, the plan after it.
    EXPECT_NEAR(range.upper - TrendChart::Key(now), range.size() / 4, 1.0);
    EXPECT_TRUE(rig.Window.Following());
    EXPECT_GE(rig.Window.Plot().yAxis->range().upper, 40.0);

    const QString folder = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        rig.Window.Plot().replot();
        EXPECT_TRUE(rig.Window.grab().save(folder + QStringLiteral("/trend-program.png")));
    }

    rig.Window.SetPlannedCurve({});
    EXPECT_EQ(rig.Window.PlannedCurve(), nullptr);
    EXPECT_NEAR(rig.Window.VisibleRange().upper, TrendChart::Key(now), 1.0);
}

} // namespace
} // namespace kelvora
