// A run's log, read back, gives the trend the live run drew.
#include "trend/log_loading.h"
#include "trend/support/trend_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ExpectSameSeries;
using test::TrendRig;

// Two channels with all that shows on a trend: Sets, an open sensor, a
// silent channel and an unplugged module that comes back.
void RunEverything(TrendRig& trend) {
    auto& rig = trend.Rig;
    rig.Module.Model.Channels[1].Temperature = -4.2;
    rig.Start(20.0);
    rig.Loop.RunFor(10'000);
    rig.Settle();
    ASSERT_TRUE(test::SetAndWait(rig.Run, rig.Loop, "30").Result == RequestResult::Sent);
    rig.Loop.RunFor(6000);
    rig.Settle();
    rig.Module.Model.Channels[0].SensorOpen = true;
    rig.Loop.RunFor(4000);
    rig.Settle();
    rig.Module.Model.Channels[0].SensorOpen = false;
    rig.Module.Model.Channels[1].Silent = true;
    rig.Loop.RunFor(4000);
    rig.Settle();
    rig.Module.Model.Channels[1].Silent = false;
    rig.Module.Unplug();
    rig.Loop.RunFor(30'000);
    rig.Settle();
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    rig.Loop.RunFor(10'000);
    rig.Settle();
    ASSERT_TRUE(test::SetAndWait(rig.Run, rig.Loop, "-5.5").Result == RequestResult::Sent);
    rig.Loop.RunFor(4000);
    rig.Settle();
    ASSERT_EQ(trend.History.LinkLosses().size(), 1u);
}

TEST(LogRoundTrip, ALoadedLogGivesTheSeriesOfTheLiveRun) {
    TrendRig trend;
    RunEverything(trend);
    TrendHistory loaded;
    const LogLoad load = LoadLogText(trend.Log.Text, loaded);
    ASSERT_TRUE(load.Ok()) << load.Summary.Error;
    EXPECT_EQ(load.Summary.Skipped, 0u);
    ExpectSameSeries(loaded, trend.History);
    EXPECT_TRUE(loaded.TwoChannels());
}

TEST(LogRoundTrip, ADamagedLogGivesTheSameSeriesAndNamesItsFirstBadLine) {
    TrendRig trend;
    RunEverything(trend);
    // CRLF line ends, a line of NULs (a crash left a zero-filled tail), a
    // garbled line, and a last line cut off as the file was copied.
    std::string damaged;
    std::size_t line = 0;
    for (std::size_t at = 0; at < trend.Log.Text.size();) {
        const std::size_t end = trend.Log.Text.find('\n', at);
        damaged += trend.Log.Text.substr(at, end - at) + "\r\n";
        at = end + 1;
        if (++line == 5)
            damaged += std::string(64, '\0') + "\n";
        if (line == 9)
            damaged += "2026-12-14T09:30:1,garbled\r\n";
    }
    damaged += "2026-12-14T10:00:00.000Z,1800.000,21.";

    TrendHistory loaded;
    const LogLoad load = LoadLogText(damaged, loaded);
    ASSERT_TRUE(load.Ok()) << load.Summary.Error;
    EXPECT_EQ(load.Summary.Skipped, 3u);
    EXPECT_EQ(load.Summary.FirstBadLine, 6u);
    EXPECT_EQ(load.Summary.FirstBadReason, "holds a NUL byte");
    ExpectSameSeries(loaded, trend.History);
    EXPECT_EQ(
        DescribeLoad(load, "run.csv").toStdString(),
        "run.csv: " + std::to_string(load.Summary.Loaded) +
            " lines loaded; 3 damaged lines skipped, the first is line 6 (holds a NUL byte).");
}

TEST(LogRoundTrip, AFileThatCannotBeReadOrIsNoLogLeavesNothing) {
    TrendHistory history;
    history.AddReadings(0, 20.0, 20.0);
    const LogLoad missing = LoadLogFile("/nonexistent/run.csv", history);
    EXPECT_FALSE(missing.Ok());
    EXPECT_TRUE(history.Rows().empty());
    EXPECT_EQ(DescribeLoad(missing, "run.csv").toStdString(),
              "Cannot open /nonexistent/run.csv: No such file or directory");

    const LogLoad folder = LoadLogFile("/", history);
    EXPECT_FALSE(folder.Ok());

    const LogLoad notALog = LoadLogText("a,b\n1,2\n", history);
    EXPECT_FALSE(notALog.Ok());
    EXPECT_TRUE(history.Rows().empty());
    EXPECT_EQ(DescribeLoad(notALog, "notes.csv").toStdString(),
              "notes.csv: Not a Kelvora log: its first line is not the header "
              "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event.");
}

} // namespace
} // namespace kelvora
