// The trend window: the run's lines, following, spans, zoom and pan, the
// value axis, logs and pictures.
#include "log_format/log_line.h"
#include "support/fifo_rescue.h"
#include "trend/log_loading.h"
#include "trend/support/trend_rig.h"
#include "trend/support/window_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace kelvora {
namespace {

using test::AddReadings;
using test::ExpectLine;
using test::TrendRig;
using test::TrendWindowRig;

// A 64-bit type, so that products such as 168 * Hour are worked out in 64 bits like the time
// stamps they are added to.
constexpr std::int64_t Hour = 3600 * 1000;

// Keys on the time axis are seconds, while the history counts milliseconds: an hour in view is
// 3600.0 wide. Both sides of the comparisons below go through the same conversion, so exact
// equality holds.
double Key(std::int64_t ms) {
    return TrendChart::Key(ms);
}

// The history must hold at least one row, as `back()` on an empty one is undefined.
double LatestKey(const TrendHistory& history) {
    return Key(history.Rows().back().TimeMs);
}

int LegendNames(QCustomPlot& plot) {
    return plot.legend->itemCount();
}

// Runs the event loop until `done` holds, at most `timeoutMs` of real time (a
// log is read in slices on the loop, as fast as the machine goes).
bool LoopUntil(const std::function<bool()>& done, int timeoutMs = 20'000) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        // The 10 ms limit returns control often enough for `done` and the timeout to be looked at
        // between batches of events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Opens a log and waits until it is shown or refused: whether it is shown.
bool OpenLogAndWait(TrendWindow& window, const QString& path) {
    // False here means a refusal on the spot, with nothing to wait for.
    if (!window.OpenLog(path))
        return false;
    // The status text begins with "Reading " for as long as the log is being read. The result of
    // the wait is not used: after a timeout the window still shows the live run, which counts as
    // not shown.
    LoopUntil([&window] { return !window.StatusText().startsWith(QStringLiteral("Reading ")); });
    // This tells success from refusal only if the window was showing the live run before the call;
    // with a past log already in view a refused one would count as shown.
    return !window.ShowingLive();
}

// A log of `readings` exchanges every 2 s, written by the log format itself.
void WriteLog(const QString& path, int readings) {
    QFile file(path);
    // An ASSERT returns from this function only, which is why it returns void; the calling test
    // goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::string text = LogHeaderLine();
    // One record serves all lines: the set point stays 25.0 and only the times and channel 1
    // change from line to line.
    LogRecord record;
    record.SetPoint = 25.0;
    for (int i = 0; i < readings; ++i) {
        record.TimeMs = test::TrendBaseMs() + 2000LL * i;
        record.ElapsedMs = 2000ULL * static_cast<std::uint64_t>(i);
        // The remainder is taken before the product, so channel 1 climbs from 20.0 to 24.9 and
        // starts again every 50 readings: i = 53 gives 3 * 0.1, thus 20.3.
        record.Channel1 = 20.0 + i % 50 * 0.1;
        record.Channel2 = 21.0;
        text += FormatLogLine(record);
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(TrendWindow, DrawsTheRunAsItGoes) {
    TrendRig trend;
    // The window is attached before the run starts, so its lines have to grow from an empty
    // history as the readings come in.
    TrendWindowRig rig(&trend.History);
    rig.Window.show();
    trend.Rig.Module.Model.Channels[1].Temperature = -4.2;
    trend.Rig.Start(20.0);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    ASSERT_TRUE(test::SetAndWait(trend.Rig.Run, trend.Rig.Loop, "30").Result == RequestResult::Sent);
    // An open sensor first and an unplugged module after it put two kinds of gap into channel 1,
    // one of its own and one shared with channel 2.
    trend.Rig.Module.Model.Channels[0].SensorOpen = true;
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    trend.Rig.Module.Model.Channels[0].SensorOpen = false;
    trend.Rig.Module.Unplug();
    trend.Rig.Loop.RunFor(20'000);
    trend.Rig.Settle();

    const TrendChart& chart = rig.Window.Chart();
    const TrendHistory& history = trend.History;
    ExpectLine(*chart.Channel1(), history, 1);
    ExpectLine(*chart.Channel2(), history, 2);
    EXPECT_TRUE(chart.Channel2()->visible());
    // Channels, set point and the shading of the loss.
    EXPECT_EQ(LegendNames(rig.Window.Plot()), 4);

    // Steps at 20 and 30; the last runs on to the latest time.
    const auto& setPoint = *chart.SetPoint()->data();
    // Two set points make three data points: the last repeats 30.0 at the latest time, so that the
    // line reaches as far as the run does.
    ASSERT_EQ(setPoint.size(), 3);
    EXPECT_EQ(setPoint.at(0)->value, 20.0);
    EXPECT_EQ(setPoint.at(1)->key, Key(history.SetPoints()[1].TimeMs));
    EXPECT_EQ(setPoint.at(1)->value, 30.0);
    EXPECT_EQ(setPoint.at(2)->key, Key(*history.LatestMs()));
    EXPECT_EQ(setPoint.at(2)->value, 30.0);

    // Lost and still lost: shaded from the loss to the right edge.
    ASSERT_EQ(chart.LossRects().size(), 1);
    const QCPItemRect* loss = chart.LossRects()[0];
    EXPECT_EQ(loss->topLeft->key(), Key(history.LinkLosses()[0].StartMs));
    EXPECT_GE(loss->bottomRight->key(), rig.Window.VisibleRange().upper);

    trend.Rig.Module.Plug();
    const std::int64_t pluggedAt = trend.Now();
    trend.Rig.Watch.Fire();
    trend.Rig.Settle();
    trend.Rig.Loop.RunFor(6000);
    trend.Rig.Settle();
    ExpectLine(*chart.Channel1(), history, 1);
    // The return ends the rectangle that is already there instead of adding a second: its right
    // side moves from the edge of the view to the end of the loss.
    ASSERT_EQ(chart.LossRects().size(), 1);
    ASSERT_TRUE(history.LinkLosses()[0].EndMs);
    EXPECT_GE(*history.LinkLosses()[0].EndMs, pluggedAt);
    EXPECT_EQ(chart.LossRects()[0]->bottomRight->key(), Key(*history.LinkLosses()[0].EndMs));
    // Following: the latest reading is the right edge.
    EXPECT_EQ(rig.Window.VisibleRange().upper, LatestKey(history));
}

TEST(TrendWindow, OneChannelShowsNoSecondLine) {
    ModuleModel::Settings one = test::TwoChannelHeatCool();
    one.Channels = 1;
    TrendRig trend(one);
    TrendWindowRig rig(&trend.History);
    trend.Rig.Start();
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    // The line is hidden and leaves the legend as well, so no name stands there without a line.
    EXPECT_FALSE(rig.Window.Chart().Channel2()->visible());
    EXPECT_EQ(LegendNames(rig.Window.Plot()), 2); // channel 1 and the set point
}

// Three hours of readings, the window on them from a fresh settings file.
struct ThreeHours : ::testing::Test {
    // At 2 s apart an hour is 1800 readings, so this adds 5400. The members are built before this
    // body runs, so the window is already attached when the readings arrive.
    ThreeHours() { AddReadings(history, test::TrendBaseMs(), 3 * 1800, 20.0); }
    // One more reading 2 s after the last, as a poll would bring it. The history must not be
    // empty.
    void AddOne() { history.AddReadings(history.Rows().back().TimeMs + 2000, 20.5, 21.0); }
    // Declared before the rig, which takes its address: it is built first and destroyed last, so
    // the window never outlives what it shows.
    TrendHistory history;
    TrendWindowRig rig{&history};
    TrendWindow& window = rig.Window;
};

// Both a new reading and a new span must leave the latest reading at the right edge; a span
// changes the width only.
TEST_F(ThreeHours, FollowingKeepsTheLatestReadingAtTheRightEdge) {
    ASSERT_TRUE(window.Following());
    EXPECT_EQ(window.Span(), TrendSpan::OneHour);
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
    EXPECT_EQ(window.VisibleRange().size(), 3600.0);

    AddOne();
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
    EXPECT_EQ(window.VisibleRange().size(), 3600.0);

    // A day is wider than the three hours of data. The width is still the full 86400 s, with the
    // empty part on the left, as the upper end stays on the latest reading.
    struct Row {
        TrendSpan Span;
        double Width;
    } const rows[] = {{TrendSpan::TenMinutes, 600.0},
                      {TrendSpan::EightHours, 8 * 3600.0},
                      {TrendSpan::Day, 24 * 3600.0},
                      {TrendSpan::OneHour, 3600.0}};
    for (const Row& row : rows) {
        window.SetSpan(row.Span);
        EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
        EXPECT_EQ(window.VisibleRange().size(), row.Width);
    }
    window.SetSpan(TrendSpan::All);
    EXPECT_EQ(window.VisibleRange().lower, Key(history.Rows().front().TimeMs));
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
    // With all in view a new reading widens the range on the right while its start stays at the
    // first reading.
    AddOne();
    EXPECT_EQ(window.VisibleRange().lower, Key(history.Rows().front().TimeMs));
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
}

TEST_F(ThreeHours, PanningLeavesFollowingAndEndTakesItUp) {
    window.SetSpan(TrendSpan::TenMinutes);
    const QCPRange following = window.VisibleRange();
    // One key press pans by a quarter of the width: 600 / 4 = 150 s.
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_FALSE(window.Following());
    EXPECT_EQ(window.VisibleRange().upper, following.upper - 150.0);
    EXPECT_EQ(window.VisibleRange().size(), 600.0);
    EXPECT_EQ(window.Span(), TrendSpan::TenMinutes);

    AddOne(); // the view stays where the operator put it
    EXPECT_EQ(window.VisibleRange().upper, following.upper - 150.0);
    // Right undoes the step exactly, to the old edge, which is now 2 s short of the newest
    // reading. Panning back does not take up following by itself.
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(window.VisibleRange().upper, following.upper);
    EXPECT_FALSE(window.Following());

    QTest::keyClick(&window, Qt::Key_End);
    EXPECT_TRUE(window.Following());
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));

    // A drag with the mouse pans the time axis only.
    window.show();
    QCustomPlot& plot = window.Plot();
    // The replot lays the chart out, so that the axis rectangle and the conversion from pixels to
    // time are valid for the drag.
    plot.replot();
    const QCPRange values = plot.yAxis->range();
    const QPoint from = plot.axisRect()->rect().center();
    const double timeAt = plot.xAxis->pixelToCoord(from.x());
    QTest::mousePress(&plot, Qt::LeftButton, {}, from);
    // The drag goes 40 pixels down as well as 100 across, so a value axis that followed the mouse
    // would be noticed.
    QTest::mouseMove(&plot, from + QPoint(100, 40));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, from + QPoint(100, 40));
    EXPECT_FALSE(window.Following());
    // The time that was under the pointer at the press must lie under it at the release, to within
    // one second.
    EXPECT_NEAR(plot.xAxis->pixelToCoord(from.x() + 100), timeAt, 1.0);
    EXPECT_EQ(plot.yAxis->range(), values);
    window.Follow();
    EXPECT_TRUE(window.Following());
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
}

TEST_F(ThreeHours, ZoomingWhileFollowingKeepsTheLatestReadingInView) {
    window.show(); // the wheel needs the chart laid out
    window.Plot().replot();
    // Plus halves the width and Minus doubles it: 3600 to 1800, then twice back up to 7200.
    QTest::keyClick(&window, Qt::Key_Plus);
    EXPECT_TRUE(window.Following());
    EXPECT_FALSE(window.Span()); // the width is the operator's own now
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
    EXPECT_EQ(window.VisibleRange().size(), 1800.0);
    QTest::keyClick(&window, Qt::Key_Minus);
    QTest::keyClick(&window, Qt::Key_Minus);
    EXPECT_EQ(window.VisibleRange().size(), 7200.0);
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));

    // The wheel, one notch towards the operator: zoom out around the latest.
    QCustomPlot& plot = window.Plot();
    // A quarter of the way across, well off the right edge: zooming around the pointer would move
    // the upper end, so the checks can tell the two ways apart.
    const QPointF at(plot.width() / 4.0, plot.height() / 2.0);
    QWheelEvent wheel(at, plot.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    // One notch divides the width by 0.8: 7200 becomes 9000 s. The comparison allows for rounding
    // in that product.
    EXPECT_DOUBLE_EQ(window.VisibleRange().size(), 7200.0 / 0.8);
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
    AddOne();
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));
    EXPECT_DOUBLE_EQ(window.VisibleRange().size(), 7200.0 / 0.8);

    // Not following: the wheel zooms around the time under the pointer.
    window.PanLeft();
    // Noted before the wheel event, since the zoom changes what each pixel stands for.
    const double under = plot.xAxis->pixelToCoord(at.x());
    QWheelEvent in(at, plot.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &in);
    EXPECT_NEAR(plot.xAxis->pixelToCoord(at.x()), under, 1e-3);
    EXPECT_FALSE(window.Following());
}

TEST_F(ThreeHours, TheValueAxisFitsWhatIsInView) {
    // An hour at 80 °C before the last 10 minutes at 20.5 °C and 21.0 °C.
    AddReadings(history, history.Rows().back().TimeMs + 2000, 1800, 80.0);
    // 400 readings 2 s apart cover 800 s, more than the 600 s then in view, so none of the 80 °C
    // readings fall into the ten-minute span.
    for (int i = 0; i < 400; ++i)
        AddOne();
    window.SetSpan(TrendSpan::TenMinutes);
    const QCPRange near = window.Plot().yAxis->range();
    EXPECT_LT(near.lower, 20.5);
    EXPECT_GT(near.upper, 21.0);
    // The 80 °C readings are still in the history, just out of view; an axis fitted to the whole
    // history would reach far above 30.
    EXPECT_LT(near.upper, 30.0);

    window.SetSpan(TrendSpan::All);
    const QCPRange all = window.Plot().yAxis->range();
    EXPECT_LT(all.lower, 20.0);
    EXPECT_GT(all.upper, 81.0);
}

TEST_F(ThreeHours, ExportsThePictureAtTheSizeAsked) {
    window.show();
    const QString path = rig.Dir.filePath(QStringLiteral("chart.png"));
    ASSERT_TRUE(window.ExportPng(path, QSize(800, 450)));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(800, 450));
    // Lines and labels on a white ground: many colours, not one.
    QSet<QRgb> colours;
    // Every third pixel each way is enough to tell a drawn chart from a blank one: 267 by 150
    // samples.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 10);

    // Through the dialog, a missing extension is added.
    rig.Dialogs.PngPath = rig.Dir.filePath(QStringLiteral("dialog"));
    window.ChooseAndExportPng();
    EXPECT_TRUE(QFile::exists(rig.Dialogs.PngPath + QStringLiteral(".png")));

    // A folder that does not exist is a failure told in the status text and by the return value.
    EXPECT_FALSE(window.ExportPng(rig.Dir.filePath(QStringLiteral("no/such/folder/x.png")),
                                  QSize(800, 450)));
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("Could not save")));
}

TEST_F(ThreeHours, OpensAPastLogAndGoesBackToTheLiveRun) {
    TrendRig past;
    past.Rig.Start(22.0);
    past.Rig.Loop.RunFor(60'000);
    past.Rig.Settle();
    const QString path = rig.Dir.filePath(QStringLiteral("run.csv"));
    {
        // The inner block closes the file, and so writes out what is buffered, before the window
        // opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A damaged line among the records.
        const std::string text = past.LogText() + "2026-12-14T09:31:00.000Z,garbled\n";
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    rig.Dialogs.LogPath = path;
    window.ChooseAndOpenLog();
    EXPECT_EQ(rig.Dialogs.AskedFolder, QDir::homePath()); // the log folder does not exist
    // Choosing a log only starts the reading, so the test has to run the event loop until the log
    // takes the place of the live run.
    ASSERT_TRUE(LoopUntil([this] { return !window.ShowingLive(); }));
    test::ExpectSameSeries(*window.Shown(), past.History);
    ExpectLine(*window.Chart().Channel1(), past.History, 1);
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(past.History));
    const std::string written = past.LogText();
    const auto lines = std::count(written.begin(), written.end(), '\n');
    EXPECT_EQ(window.StatusText(),
              QStringLiteral("run.csv: %1 lines loaded; 1 damaged line skipped, the first is line "
                             "%2 (2 fields where the header has 6).")
                  .arg(lines - 1)
                  .arg(lines + 1));
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("run.csv")));

    // The live run goes on meanwhile, unseen.
    AddOne();
    ExpectLine(*window.Chart().Channel1(), past.History, 1);

    // What is no log leaves the past log shown.
    const QString notes = rig.Dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("shopping list\n");
    }
    // The return value is left alone, since this refusal is awaited in the status text.
    window.OpenLog(notes);
    ASSERT_TRUE(LoopUntil(
        [this] { return window.StatusText().contains(QStringLiteral("Not a Kelvora log")); }));
    test::ExpectSameSeries(*window.Shown(), past.History);

    window.ShowLive();
    ASSERT_TRUE(window.ShowingLive());
    // The reading added while the past log was in view is there too: the live history went on
    // filling and the line is brought up to date on the return.
    ExpectLine(*window.Chart().Channel1(), history, 1);
    EXPECT_EQ(window.VisibleRange().upper, LatestKey(history));

    // Once the log folder exists the dialog starts there instead of in the home folder.
    QDir().mkpath(rig.Dir.filePath(QStringLiteral("logs")));
    rig.Dialogs.LogPath.clear(); // cancelled
    window.ChooseAndOpenLog();
    EXPECT_EQ(rig.Dialogs.AskedFolder, rig.Dir.filePath(QStringLiteral("logs")));
    EXPECT_TRUE(window.ShowingLive());
}

TEST_F(ThreeHours, ALongLogIsReadWhileTheWindowGoesOn) {
    // Four days of a log (17 MB): read a slice at a time on the event loop,
    // which meanwhile draws the live run, answers the socket and polls.
    const QString path = rig.Dir.filePath(QStringLiteral("long.csv"));
    // At 1800 readings an hour, four days make 172,800 lines.
    constexpr int Readings = 4 * 24 * 1800;
    WriteLog(path, Readings);
    int turns = 0;
    QTimer ticker;
    // A timer with no interval fires as the event loop comes round, so `turns` shows whether the
    // loop is kept running or held up.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start();

    ASSERT_TRUE(window.OpenLog(path));
    EXPECT_TRUE(window.ShowingLive()) << "the log is read after OpenLog has returned";
    EXPECT_EQ(window.StatusText().toStdString(), "Reading long.csv…");
    // Turns are counted from here, so that only those made while the log was being read add to the
    // result.
    const int turnsAtReturn = turns;
    ASSERT_TRUE(LoopUntil([this] { return !window.ShowingLive(); }));
    EXPECT_GT(turns - turnsAtReturn, 20) << "the event loop ran while the log was read";
    EXPECT_EQ(window.Shown()->Rows().size(), static_cast<std::size_t>(Readings));
    EXPECT_EQ(window.StatusText().toStdString(),
              "long.csv: " + std::to_string(Readings) + " lines loaded.");

    // Another log asked for while one is read replaces it; going live drops it.
    const QString shorter = rig.Dir.filePath(QStringLiteral("short.csv"));
    WriteLog(shorter, 10);
    ASSERT_TRUE(window.OpenLog(path));
    ASSERT_TRUE(window.OpenLog(shorter));
    // Only the second log's name may come up with a result. The first request is still open when
    // the second replaces it.
    ASSERT_TRUE(LoopUntil([this] { return window.StatusText().startsWith("short.csv:"); }));
    EXPECT_EQ(window.Shown()->Rows().size(), 10u);
    ASSERT_TRUE(window.OpenLog(path));
    window.ShowLive();
    // Turns of the loop for any slice still queued: if the dropped log were read on, it could take
    // the place of the live run here.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(window.ShowingLive());
    EXPECT_EQ(window.StatusText().toStdString(), "The live run.");

    // A window closed while it reads lets go of the file.
    auto closing = std::make_unique<TrendWindow>(rig.Options(&history));
    ASSERT_TRUE(closing->OpenLog(path));
    // Destroyed in the middle of reading. The turns that follow would bring out a slice still
    // queued for a window that is gone.
    closing.reset();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

TEST_F(ThreeHours, WhatIsNoRegularFileIsRefusedWithoutWaitingForIt) {
    const QString fifo = rig.Dir.filePath(QStringLiteral("fifo.csv"));
    // Opening a FIFO to read normally waits until someone opens it to write, which would hold up
    // the whole window. It has to be recognised by its kind, not by trying to read it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const test::FifoRescue rescue(QFile::encodeName(fifo).toStdString(), O_WRONLY);
    EXPECT_FALSE(OpenLogAndWait(window, fifo));
    EXPECT_EQ(window.StatusText().toStdString(),
              "Cannot open " + fifo.toStdString() +
                  ": it is a FIFO (named pipe), not a regular file");
    EXPECT_TRUE(window.ShowingLive());
}

TEST_F(ThreeHours, RowsThatLeaveTheHistoryLeaveTheChart) {
    // The history is made for 100 rows and gets 250 with the window attached, so the chart has to
    // drop old points as new ones arrive. Both lines are compared with what the history still
    // holds.
    TrendHistory small(100);
    TrendWindowRig bounded(&small);
    AddReadings(small, test::TrendBaseMs(), 250, 20.0);
    ExpectLine(*bounded.Window.Chart().Channel1(), small, 1);
    ExpectLine(*bounded.Window.Chart().Channel2(), small, 2);
}

TEST(TrendWindow, ALostLinkStaysAGapInAWeekInView) {
    // A flat week at 20 °C with the link lost for two hours in its middle:
    // each pixel column holds about 500 readings.
    TrendHistory history;
    const std::int64_t start = test::TrendBaseMs();
    // The loss begins at hour 84 of 168 and lasts 3600 steps of 2 s.
    const std::int64_t lost = start + 84 * Hour, back = lost + 2 * Hour;
    for (std::int64_t t = start; t < start + 168 * Hour; t += 2000) {
        if (t >= lost && t < back) {
            // Called at each step of the loss, just as LinkBack is called before each reading, so
            // both are told the same state many times over.
            history.LinkLost(t);
            continue;
        }
        history.LinkBack(t);
        history.AddReadings(t, 20.0, 21.0);
    }
    TrendWindowRig rig(&history);
    rig.Window.resize(1200, 700);
    rig.Window.show();
    rig.Window.SetSpan(TrendSpan::All);
    QCustomPlot& plot = rig.Window.Plot();
    plot.replot();
    const QImage image = plot.toPixmap().toImage();

    const auto bluish = [&image](int x, int y) {
        // White and grey have as much blue as red, so a difference above 60 picks out the colour
        // of channel 1's line.
        const QColor colour = image.pixelColor(x, y);
        return colour.blue() - colour.red() > 60;
    };
    // The week is flat, so channel 1 lies in one pixel row and only its close neighbours need
    // looking at.
    const int y = static_cast<int>(std::lround(plot.yAxis->coordToPixel(20.0)));
    // Three pixels are left out at either end of the loss, so that the width and soft edges of the
    // line beside it do not count as drawn across.
    const int from = static_cast<int>(plot.xAxis->coordToPixel(Key(lost))) + 3;
    const int to = static_cast<int>(plot.xAxis->coordToPixel(Key(back))) - 3;
    // Two hours of a week are about 14 pixels even at the full 1200, and six go for the margins.
    // Without this check a narrower chart could leave no columns to test.
    ASSERT_GT(to - from, 5);
    int drawn = 0;
    // A control in 30 columns before the loss: if the line were not found where it must be, the
    // search inside the loss would pass on an empty picture.
    for (int x = from - 40; x < from - 10; ++x)
        drawn += bluish(x, y) || bluish(x, y - 1) || bluish(x, y + 1) ? 1 : 0;
    EXPECT_GT(drawn, 20) << "channel 1 is drawn before the loss";
    for (int x = from; x <= to; ++x)
        for (int dy = -2; dy <= 2; ++dy)
            EXPECT_FALSE(bluish(x, y + dy)) << "channel 1 drawn across the loss at x " << x;
}

TEST(TrendWindowSettings, SizePositionAndSpanAreRemembered) {
    TrendHistory history;
    TrendWindowRig first(&history);
    // The second window has to read the very file the first one writes, so the path is built from
    // the first rig's folder.
    const QString file = first.Dir.filePath(QStringLiteral("trend.ini"));
    first.Window.show();
    first.Window.resize(700, 400);
    first.Window.SetSpan(TrendSpan::EightHours);
    // The first window is closed but still exists when the second is built, so the settings must
    // be in the file by the time of closing, not of destruction.
    first.Window.close();

    TrendWindow::Options options;
    options.Live = &history;
    options.Dialogs = &first.Dialogs;
    options.SettingsFile = file;
    TrendWindow second(options);
    // The second window is not shown: span and size are already restored when its constructor
    // returns.
    EXPECT_EQ(second.Span(), TrendSpan::EightHours);
    EXPECT_EQ(second.size(), QSize(700, 400));
}

} // namespace
} // namespace kelvora
