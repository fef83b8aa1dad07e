// A run's log, read back, gives the trend the live run drew.
#include "alarm/alarm_engine.h"
#include "program/program_runner.h"
#include "support/fifo_rescue.h"
#include "trend/log_loading.h"
#include "trend/support/trend_rig.h"
#include "trend/trend_chart.h"

#include <QFile>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvora {
namespace {

using test::ExpectSameSeries;
using test::TrendRig;

// Two channels with all that shows on a trend: Sets, an open sensor, a
// silent channel and an unplugged module that comes back.
void RunEverything(TrendRig& trend) {
    auto& rig = trend.Rig;
    // Set before Start, so the log holds a negative temperature from its first readings on.
    rig.Module.Model.Channels[1].Temperature = -4.2;
    rig.Start(20.0);
    rig.Loop.RunFor(10'000);
    rig.Settle();
    // The ASSERT macros return without a value, so a helper that uses them has to return void.
    ASSERT_TRUE(test::SetAndWait(rig.Run, rig.Loop, "30").Result == RequestResult::Sent);
    rig.Loop.RunFor(6000);
    rig.Settle();
    rig.Module.Model.Channels[0].SensorOpen = true;
    rig.Loop.RunFor(4000);
    rig.Settle();
    // No virtual time passes between these two changes, so the next poll finds the first channel's
    // sensor whole again and the second channel silent at once.
    rig.Module.Model.Channels[0].SensorOpen = false;
    rig.Module.Model.Channels[1].Silent = true;
    rig.Loop.RunFor(4000);
    rig.Settle();
    // The channel is let speak again in the same instant as the module goes, so its silence runs
    // straight into the link loss.
    rig.Module.Model.Channels[1].Silent = false;
    rig.Module.Unplug();
    rig.Loop.RunFor(30'000);
    rig.Settle();
    rig.Module.Plug();
    // The watch is fired by hand, and only after the module is plugged in, so that a search it
    // starts can find the module.
    rig.Watch.Fire();
    rig.Settle();
    rig.Loop.RunFor(10'000);
    rig.Settle();
    // A second Set, now with a negative value and over the regained link.
    ASSERT_TRUE(test::SetAndWait(rig.Run, rig.Loop, "-5.5").Result == RequestResult::Sent);
    rig.Loop.RunFor(4000);
    rig.Settle();
    // Exactly one: neither the open sensor nor the silent channel may count as a lost link.
    ASSERT_EQ(trend.History.LinkLosses().size(), 1u);
}

TEST(LogRoundTrip, ALoadedLogGivesTheSeriesOfTheLiveRun) {
    TrendRig trend;
    RunEverything(trend);
    TrendHistory loaded;
    const LogLoad load = LoadLogText(trend.LogText(), loaded);
    ASSERT_TRUE(load.Ok()) << load.Summary.Error;
    // Checked apart from Ok(), which still holds when damaged lines were skipped.
    EXPECT_EQ(load.Summary.Skipped, 0u);
    ExpectSameSeries(loaded, trend.History);
    // The loader is given nothing but the text, so it has to learn from the log that there are two
    // channels.
    EXPECT_TRUE(loaded.TwoChannels());
}

TEST(LogRoundTrip, ALoadedLogShowsTheMarksOfTheLiveRun) {
    // With this on the ramps move the reading itself, which takes it past the 25.0 limit and back.
    ModuleModel::Settings following = test::TwoChannelHeatCool();
    following.FollowSetPoint = true;
    TrendRig trend(following);
    AlarmSettings alarms;
    alarms.Channels[0].HighOn = true;
    alarms.Channels[0].High = 25.0;
    alarms.LinkLostOn = true;
    AlarmEngine engine(trend.Rig.Run, alarms);
    // Enters itself in the rig's loop and leaves it in its destructor, so it is declared after the
    // rig, and before the runner that holds on to it.
    test::VirtualTimer programTimer{trend.Rig.Loop, 100};
    ProgramRunner runner(trend.Rig.Run, programTimer);
    QCustomPlot livePlot;
    livePlot.resize(900, 450);
    TrendChart liveChart(livePlot);
    liveChart.Show(trend.History);
    // Connected before Start, so that the chart misses no change of the run.
    QObject::connect(&trend.History, &TrendHistory::Changed, [&liveChart] { liveChart.Sync(); });
    trend.Rig.Start(20.0);
    trend.Rig.Loop.RunFor(10'000);

    // Up past the high alarm and down again, unplugged on the way up.
    Program program;
    // From 20.0 at 2.0 a minute the first ramp needs 5 minutes: it passes 25.0 after 2.5 and
    // stands near 28.0 when the module is unplugged after 4. With the hold of 3 and the ramp of 5
    // the program takes 13 minutes, which fits into the 17 run below.
    program.Steps = {{StepKind::RampAtRate, 30.0, 2.0},
                     {StepKind::Hold, 0, 0, 3.0},
                     {StepKind::RampOver, 20.0, 0, 5.0}};
    ASSERT_EQ(runner.Start(program, "heat.json"), "");
    trend.Rig.Loop.RunFor(4 * 60'000);
    trend.Rig.Module.Unplug();
    trend.Rig.Loop.RunFor(60'000);
    trend.Rig.Module.Plug();
    trend.Rig.Watch.Fire();
    trend.Rig.Loop.RunFor(12 * 60'000);

    const auto count = [&trend](TrendMarkKind kind) {
        const auto& marks = trend.History.Marks();
        return std::count_if(marks.begin(), marks.end(),
                             [kind](const TrendMark& mark) { return mark.Kind == kind; });
    };
    // The reading was already above the limit when the link went, so two marks also mean that the
    // high alarm was not raised again when the link came back.
    ASSERT_EQ(count(TrendMarkKind::AlarmRaised), 2);  // link lost, above the high limit
    ASSERT_EQ(count(TrendMarkKind::AlarmCleared), 2); // back, below again
    ASSERT_EQ(count(TrendMarkKind::ProgramStep), 5);  // started, three steps, ended
    ASSERT_EQ(trend.History.LinkLosses().size(), 1u);

    TrendHistory loaded;
    const LogLoad load = LoadLogText(trend.LogText(), loaded);
    ASSERT_TRUE(load.Ok()) << load.Summary.Error;
    EXPECT_EQ(load.Summary.Skipped, 0u);
    test::ExpectSameSeries(loaded, trend.History);

    // And so the same picture: the live chart followed the run a change at
    // a time, the other drew the log at once.
    const auto picture = [&trend](QCustomPlot& plot, TrendChart& chart) {
        // Both charts get the same range before they are fitted to it, and the same size in
        // pixels; otherwise the images could differ though the data agree.
        plot.xAxis->setRange(TrendChart::Key(test::TrendBaseMs()), TrendChart::Key(trend.Now()));
        chart.FitToRange();
        return plot.toPixmap(900, 450).toImage();
    };
    QCustomPlot loadedPlot;
    loadedPlot.resize(900, 450);
    TrendChart loadedChart(loadedPlot);
    loadedChart.Show(loaded);
    EXPECT_TRUE(picture(loadedPlot, loadedChart) == picture(livePlot, liveChart));
}

TEST(LogRoundTrip, AWallClockSetBackReadsBackAsTheLiveRunShowedIt) {
    TrendRig trend;
    constexpr std::int64_t Hour = 3'600'000;
    trend.Rig.Start(20.0);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    // Only the wall clock jumps; the loop's virtual time runs on. About 10 s into the run this
    // puts the next rows some 3590 s before its start.
    trend.Rig.Clock.SetUtcMs(trend.Rig.Clock.UtcMs() - Hour);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    trend.Rig.Module.Unplug();
    trend.Rig.Loop.RunFor(10'000);
    // The step back is longer than the 10 s outage, so the first reading after the return is
    // stamped about 80 s before the last one ahead of the loss.
    trend.Rig.Clock.SetUtcMs(trend.Rig.Clock.UtcMs() - 90'000); // and once more, while lost
    trend.Rig.Module.Plug();
    trend.Rig.Watch.Fire();
    trend.Rig.Settle();
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    ASSERT_EQ(trend.History.ClockSetBacks().size(), 2u);
    ASSERT_EQ(trend.History.LinkLosses().size(), 1u);

    TrendHistory loaded;
    const LogLoad load = LoadLogText(trend.LogText(), loaded);
    ASSERT_TRUE(load.Ok()) << load.Summary.Error;
    EXPECT_EQ(load.Summary.Skipped, 0u);
    // The stamps go backwards twice, yet a step that the log itself announces must not count as a
    // line out of order.
    EXPECT_EQ(load.OutOfOrder, 0u);
    ExpectSameSeries(loaded, trend.History);

    // A log of the same run without the lines that say so (as an older one
    // would be) still reads in the run's order.
    std::string unmarked;
    for (std::size_t from = 0; from < trend.LogText().size();) {
        // One past the newline, so the line keeps its end. This relies on the log ending in a
        // newline: npos + 1 wraps to 0 and the loop would begin again.
        const std::size_t end = trend.LogText().find('\n', from) + 1;
        const std::string line = trend.LogText().substr(from, end - from);
        if (line.find("wall clock set back") == std::string::npos)
            unmarked += line;
        from = end;
    }
    TrendHistory older;
    ASSERT_TRUE(LoadLogText(unmarked, older).Ok());
    // Without those lines the set-backs themselves are unknown, but the row times below must not
    // change.
    EXPECT_TRUE(older.ClockSetBacks().empty());
    // Has to stop the test on a mismatch, as the loop indexes both histories by the same i.
    ASSERT_EQ(older.Rows().size(), trend.History.Rows().size());
    for (std::size_t i = 0; i < older.Rows().size(); ++i)
        EXPECT_EQ(older.Rows()[i].TimeMs, trend.History.Rows()[i].TimeMs) << i;
}

TEST(LogRoundTrip, ADamagedLogGivesTheSameSeriesAndNamesItsFirstBadLine) {
    TrendRig trend;
    RunEverything(trend);
    // CRLF line ends, a line of NULs (a crash left a zero-filled tail), a
    // garbled line, and a last line cut off as the file was copied.
    const std::string written = trend.LogText();
    std::string damaged;
    std::size_t line = 0;
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t end = written.find('\n', at);
        damaged += written.substr(at, end - at) + "\r\n";
        at = end + 1;
        if (++line == 5)
            damaged += std::string(64, '\0') + "\n";
        if (line == 9)
            damaged += "2026-12-14T09:30:1,garbled\r\n";
    }
    // Breaks off in the third of six fields and has no line end; it is the third line to be
    // skipped.
    damaged += "2026-12-14T10:00:00.000Z,1800.000,21.";

    TrendHistory loaded;
    const LogLoad load = LoadLogText(damaged, loaded);
    ASSERT_TRUE(load.Ok()) << load.Summary.Error;
    EXPECT_EQ(load.Summary.Skipped, 3u);
    EXPECT_EQ(load.Summary.FirstBadLine, 6u);
    EXPECT_EQ(load.Summary.FirstBadReason, "holds a NUL byte");
    ExpectSameSeries(loaded, trend.History);
    // The number loaded is taken from the load itself, so this pins the wording and the damage,
    // not that count.
    EXPECT_EQ(
        DescribeLoad(load, "run.csv").toStdString(),
        "run.csv: " + std::to_string(load.Summary.Loaded) +
            " lines loaded; 3 damaged lines skipped, the first is line 6 (holds a NUL byte).");
}

TEST(LogRoundTrip, ARecordingStartedAgainIsAGapInTheLines) {
    // Killed at 35 °C (no "recording stopped"), started again four hours
    // later at 50 °C with the same --log: no ramp was measured between.
    const std::string header = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
    const std::string killed = "2026-12-14T09:30:00.000Z,100.000,35.0,35.0,35.0,\n"
                               "2026-12-14T09:30:02.000Z,102.000,35.1,35.0,35.0,\n";
    // In all three the elapsed time falls from 102.000 to 0.400. The wall clock moves on four
    // hours in the first two but only 2 s in the third, so a test on the wall clock alone would
    // miss that one.
    const struct {
        const char* Name;
        std::string Log;
    } rows[] = {
        {"its first line", header + killed +
                               "2026-12-14T13:30:00.000Z,0.000,,,,\"recording started\"\n"
                               "2026-12-14T13:30:00.400Z,0.400,50.0,50.0,,\n"},
        {"its readings alone", header + killed + "2026-12-14T13:30:00.400Z,0.400,50.0,50.0,,\n"},
        // The clock was set back meanwhile: only the elapsed time tells.
        {"soon after by the wall clock",
         header + killed + "2026-12-14T09:30:04.000Z,0.400,50.0,50.0,,\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TrendHistory loaded;
        ASSERT_TRUE(LoadLogText(row.Log, loaded).Ok());
        // Two rows from before, one of NaN put in for the gap, and one from after. The "recording
        // started" line of the first case must not add a row beyond that gap.
        ASSERT_EQ(loaded.Rows().size(), 4u);
        EXPECT_EQ(loaded.Rows()[1].Channel1, 35.1);
        EXPECT_TRUE(std::isnan(loaded.Rows()[2].Channel1) && std::isnan(loaded.Rows()[2].Channel2));
        EXPECT_EQ(loaded.Rows()[3].Channel1, 50.0);

        // Drawn as a gap: no line from 35.1 to 50.0.
        QCustomPlot plot;
        TrendChart chart(plot);
        chart.Show(loaded);
        // The graph goes on owning the data, so the reference holds for as long as the plot lives.
        const auto& line = *chart.Channel1()->data();
        ASSERT_EQ(line.size(), 4);
        // QCustomPlot breaks a graph's line at a NaN value, so this point is what keeps 35.1 and
        // 50.0 apart.
        EXPECT_TRUE(std::isnan(line.at(2)->value));
    }
}

TEST(LogRoundTrip, AFileThatCannotBeReadOrIsNoLogLeavesNothing) {
    TrendHistory history;
    // Gives the history a row to lose, so that its being empty afterwards shows that a failed load
    // clears it.
    history.AddReadings(0, 20.0, 20.0);
    const LogLoad missing = LoadLogFile("/nonexistent/run.csv", history);
    EXPECT_FALSE(missing.Ok());
    EXPECT_TRUE(history.Rows().empty());
    // A file that cannot be opened is named by its path, not by the name passed in; a text that is
    // no log is named by the latter, as at the end of this test.
    EXPECT_EQ(DescribeLoad(missing, "run.csv").toStdString(),
              "Cannot open /nonexistent/run.csv: No such file or directory");

    const LogLoad folder = LoadLogFile("/", history);
    EXPECT_FALSE(folder.Ok());
    EXPECT_EQ(DescribeLoad(folder, "/").toStdString(),
              "Cannot open /: it is a folder, not a regular file");

    // Neither a FIFO nor a device is read: either could hold the event loop.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("run.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        // Must stand before the load: should that hang opening the FIFO to read, the write end
        // opened after 3 s frees it and the check on the text fails. The block's end joins the
        // rescue's thread while the FIFO's folder still exists.
        const test::FifoRescue rescue(QFile::encodeName(fifo).toStdString(), O_WRONLY);
        const LogLoad piped = LoadLogFile(fifo, history);
        EXPECT_EQ(DescribeLoad(piped, "run.csv").toStdString(),
                  "Cannot open " + fifo.toStdString() +
                      ": it is a FIFO (named pipe), not a regular file");
    }
    // Reading this device would just give an empty file, so the message shows that the kind of
    // file was looked at first.
    const LogLoad device = LoadLogFile("/dev/null", history);
    EXPECT_EQ(DescribeLoad(device, "null").toStdString(),
              "Cannot open /dev/null: it is a character device, not a regular file");

    const LogLoad notALog = LoadLogText("a,b\n1,2\n", history);
    EXPECT_FALSE(notALog.Ok());
    EXPECT_TRUE(history.Rows().empty());
    EXPECT_EQ(DescribeLoad(notALog, "notes.csv").toStdString(),
              "notes.csv: Not a Kelvora log: its first line is not the header "
              "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event.");
}

} // namespace
} // namespace kelvora
