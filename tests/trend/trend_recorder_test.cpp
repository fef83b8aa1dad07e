// What a run on the virtual module puts on the trend.
#include "log_format/log_events.h"
#include "trend/support/trend_rig.h"
#include "trend/trend_chart.h"

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

using test::TrendRig;
using test::TwoChannelHeatCool;

// Channel values of the rows from `from` on, "-" for a gap.
std::vector<std::string> Values(const TrendHistory& history, std::size_t from = 0) {
    // Values are written in tenths and rounded, so 21.5 becomes "215" and -4.2 becomes "-42".
    // Rounding rather than cutting off keeps a product just short of a whole number from coming
    // out one too small.
    std::vector<std::string> values;
    const auto text = [](double v) {
        return std::isnan(v) ? std::string("-")
                             : std::to_string(static_cast<int>(std::lround(v * 10)));
    };
    // A `from` at or past the end gives an empty list.
    for (std::size_t i = from; i < history.Rows().size(); ++i)
        values.push_back(text(history.Rows()[i].Channel1) + " " + text(history.Rows()[i].Channel2));
    return values;
}
using Texts = std::vector<std::string>;

TEST(TrendRecorder, EachExchangeIsARowOnTheWallClockAndTheSetPointASteps) {
    TrendRig trend;
    // Set before the start, so that the first reading already has it. The two channels differ,
    // which would show up values swapped between them.
    trend.Rig.Module.Model.Channels[1].Temperature = -4.2;
    trend.Rig.Start(20.0);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    // Taken just before the Set, as the lower bound for the time of its step further down.
    const std::int64_t setAt = trend.Now();
    ASSERT_TRUE(test::SetAndWait(trend.Rig.Run, trend.Rig.Loop, "30").Result == RequestResult::Sent);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    ASSERT_TRUE(test::SetAndWait(trend.Rig.Run, trend.Rig.Loop, "150").Result == RequestResult::Sent); // clamped to 100.0
    trend.Rig.Loop.RunFor(1000);
    trend.Rig.Settle();

    const TrendHistory& history = trend.History;
    EXPECT_TRUE(history.TwoChannels());
    // One row for each exchange the run reported: a dropped reading or an added gap row would
    // break the count.
    ASSERT_EQ(history.Rows().size(), trend.Rig.Events.Taken.size());
    for (const std::string& row : Values(history))
        EXPECT_EQ(row, "215 -42");
    // The polls between two Sets, 2 s apart on the wall clock.
    const auto& rows = history.Rows();
    // Begins with the pair of rows 1 and 2, as the start-up sends its set point between rows 0 and
    // 1.
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(rows[i].TimeMs - rows[i - 1].TimeMs, 2000) << i;
    EXPECT_GE(rows.front().TimeMs, test::TrendBaseMs());
    EXPECT_LE(rows.back().TimeMs, trend.Now());

    // One step each for 20, 30 and the last Set, whose step holds the clamped 100 and not the 150
    // that was asked for.
    ASSERT_EQ(history.SetPoints().size(), 3u);
    EXPECT_EQ(history.SetPoints()[0].Value, 20.0);
    // The start-up sends it after its first reading.
    EXPECT_GT(history.SetPoints()[0].TimeMs, rows[0].TimeMs);
    EXPECT_LT(history.SetPoints()[0].TimeMs, rows[1].TimeMs);
    EXPECT_EQ(history.SetPoints()[1].Value, 30.0);
    // After the Set's 2-second pause, with the reading that follows it.
    EXPECT_GE(history.SetPoints()[1].TimeMs, setAt + 2000);
    EXPECT_EQ(history.SetPoints()[2].Value, 100.0);
    EXPECT_TRUE(history.LinkLosses().empty());
}

TEST(TrendRecorder, AWallClockSetBackAnHourGoesOnInTheRunsOrderAndIsMarked) {
    TrendRig trend;
    constexpr std::int64_t Hour = 3'600'000;
    trend.Rig.Start(20.0);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    // The count so far is also the index of the first row after the clock is set back, and is used
    // as that below.
    const std::size_t before = trend.History.Rows().size();
    const std::int64_t lastBefore = trend.History.Rows().back().TimeMs;
    // Moves off the last poll, so that the clock changes between two exchanges.
    trend.Rig.Loop.RunFor(500);
    // Only the wall clock jumps. The loop's time runs on, and trend.Now() with it, so the checks
    // below read the wall clock from Rig.Clock.
    trend.Rig.Clock.SetUtcMs(trend.Rig.Clock.UtcMs() - Hour);
    trend.Rig.Loop.RunFor(10'000);
    trend.Rig.Settle();
    ASSERT_TRUE(test::SetAndWait(trend.Rig.Run, trend.Rig.Loop, "30").Result ==
                RequestResult::Sent);
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();

    // Every exchange is a row, 2 s on from the one before, across the step too.
    const TrendHistory& history = trend.History;
    ASSERT_EQ(history.Rows().size(), trend.Rig.Events.Taken.size());
    ASSERT_GT(history.Rows().size(), before + 6);
    // The clock reads nearly an hour less here, yet the row is one poll interval after the last:
    // the time that passed in the run counts, not the clock's reading.
    EXPECT_EQ(history.Rows()[before].TimeMs, lastBefore + 2000);
    for (std::size_t i = 1; i < history.Rows().size(); ++i)
        EXPECT_GT(history.Rows()[i].TimeMs, history.Rows()[i - 1].TimeMs) << i;
    // The history counts and refuses entries older than its latest. None were refused, so the
    // times were already in order when they reached it.
    EXPECT_EQ(history.OutOfOrder(), 0u);
    EXPECT_EQ(Values(history, before).front(), "215 215");
    // The Set after it is a step in its place.
    ASSERT_EQ(history.SetPoints().size(), 2u);
    EXPECT_EQ(history.SetPoints()[1].Value, 30.0);
    EXPECT_GT(history.SetPoints()[1].TimeMs, history.Rows()[before].TimeMs);

    // Marked where it was seen, with the sentence the log holds.
    ASSERT_EQ(history.ClockSetBacks().size(), 1u);
    const ClockSetBackMark& mark = history.ClockSetBacks()[0];
    EXPECT_EQ(mark.TimeMs, history.Rows()[before].TimeMs);
    EXPECT_EQ(mark.SetBackMs, Hour);
    // The mark's time is in the run's order, so an hour less is what the wall clock showed at that
    // moment. The sentence is built from both times.
    const std::int64_t read = mark.TimeMs - Hour;
    EXPECT_EQ(mark.Text, ClockSetBackSentence({mark.TimeMs, read}));
    // The history is an hour ahead of the wall clock from then on.
    EXPECT_EQ(history.LatestMs(), trend.Rig.Clock.UtcMs() + Hour);

    // The chart marks it with how far it went back.
    QCustomPlot plot;
    TrendChart chart(plot);
    chart.Show(history);
    QStringList labels;
    // The plot's items include lines and other shapes; the cast keeps the text items. Comparing
    // the whole list also shows that no other label was drawn.
    for (int i = 0; i < plot.itemCount(); ++i)
        if (const auto* label = qobject_cast<QCPItemText*>(plot.item(i)))
            labels << label->text();
    EXPECT_EQ(labels, QStringList{"clock set back 1 h 0 min"});
}

TEST(TrendRecorder, OneChannelLeavesTheSecondLineEmpty) {
    ModuleModel::Settings one = TwoChannelHeatCool();
    one.Channels = 1;
    TrendRig trend(one);
    trend.Rig.Start();
    trend.Rig.Loop.RunFor(6000);
    trend.Rig.Settle();
    EXPECT_FALSE(trend.History.TwoChannels());
    // Readings at 0, 2, 4 and 6 s make four rows. The second channel's value is a NaN in each, not
    // a zero or a copy of the first.
    EXPECT_EQ(Values(trend.History), (Texts(4, "215 -")));
}

TEST(TrendRecorder, AnOpenSensorAndAMissingReplyAreGapsInTheirOwnLine) {
    TrendRig trend;
    // A reference into the module's model, so that a flag changed here shows in the next exchange.
    // Each change follows a Settle, when the exchange before it is finished.
    auto& channels = trend.Rig.Module.Model.Channels;
    trend.Rig.Start();
    trend.Rig.Loop.RunFor(2000);
    trend.Rig.Settle();
    channels[0].SensorOpen = true;
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    channels[0].SensorOpen = false;
    channels[1].Silent = true;
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    channels[1].Silent = false;
    trend.Rig.Loop.RunFor(2000);
    trend.Rig.Settle();
    // Two rows from the start and the first 2 s, two with the sensor open, two with channel 2
    // silent and one after that. The silent channel costs its own value only: channel 1 keeps its
    // reading and the link is not lost.
    EXPECT_EQ(Values(trend.History),
              (Texts{"215 215", "215 215", "- 215", "- 215", "215 -", "215 -", "215 215"}));
}

TEST(TrendRecorder, ALostLinkIsAGapAndAShadedPeriodUntilTheModuleIsBack) {
    TrendRig trend;
    trend.Rig.Start(25.0);
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    const std::size_t before = trend.History.Rows().size();

    trend.Rig.Module.Unplug();
    // Longer than the 2 s between polls, so that at least one poll meets the unplugged module.
    trend.Rig.Loop.RunFor(2500);
    trend.Rig.Settle();
    ASSERT_EQ(trend.Rig.Run.Link(), LinkState::Disconnected);
    const TrendHistory& history = trend.History;
    // The loss adds a single row, a gap in both channels, which breaks the lines at the moment the
    // shaded period starts.
    ASSERT_EQ(history.Rows().size(), before + 1);
    const TrendRow& gap = history.Rows().back();
    EXPECT_TRUE(std::isnan(gap.Channel1) && std::isnan(gap.Channel2));
    ASSERT_EQ(history.LinkLosses().size(), 1u);
    EXPECT_EQ(history.LinkLosses()[0].StartMs, gap.TimeMs);
    // No end yet: the loss is still going on.
    EXPECT_FALSE(history.LinkLosses()[0].EndMs);

    trend.Rig.Loop.RunFor(60'000); // nothing comes meanwhile

    trend.Rig.Settle();
    EXPECT_EQ(history.Rows().size(), before + 1);

    trend.Rig.Module.Plug();
    // Read before the watch fires, so the end of the loss cannot be earlier than this.
    const std::int64_t pluggedAt = trend.Now();
    trend.Rig.Watch.Fire();
    trend.Rig.Settle();
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    ASSERT_EQ(trend.Rig.Run.Link(), LinkState::Running);
    ASSERT_EQ(history.LinkLosses().size(), 1u);
    // It ends when the link is back, as the log's "link back".
    ASSERT_TRUE(history.LinkLosses()[0].EndMs);
    EXPECT_GE(*history.LinkLosses()[0].EndMs, pluggedAt);
    const std::string log = trend.LogText();
    // Finds the start of the line that holds the event: the last line break before it, plus one.
    // The time is that line's first 24 characters, the length of 2026-12-14T09:30:00.000Z.
    const std::size_t back = log.rfind('\n', log.find(",\"link back\"")) + 1;
    EXPECT_EQ(history.LinkLosses()[0].EndMs, ParseLogTime(log.substr(back, 24)));
    // From index `before` on: the gap row of the loss, then readings again, with no second gap for
    // the return.
    EXPECT_EQ(Values(history, before), (Texts{"- -", "215 215", "215 215", "215 215"}));
    // The set point goes out again on the return: still one step.
    EXPECT_EQ(history.SetPoints().size(), 1u);
}

TEST(TrendRecorder, AlarmsAndProgramStepsAreMarksOnTheTimeAxis) {
    TrendRig trend;
    trend.Rig.Start(20.0);
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    const std::int64_t raisedAt = trend.Now();
    // No loop time passes between these two, so the alarm and the program step fall on the same
    // millisecond and both lines are expected at raisedAt.
    trend.Rig.Run.Announce({RunEventSource::Alarm, "Alarm: the link to the module is lost."});
    trend.Rig.Run.Announce({RunEventSource::Program, "program step 1 of 2: hold for 1 min"});
    trend.Rig.Loop.RunFor(4000);
    trend.Rig.Settle();
    const std::int64_t clearedAt = trend.Now();
    // The source is the same as for the alarm raised above; the sentence is what differs, and the
    // mark's kind must follow it.
    trend.Rig.Run.Announce({RunEventSource::Alarm, "Alarm cleared: the module is back."});
    // A sentence that does not say whose it is, as the log will have it.
    trend.Rig.Run.Announce({RunEventSource::Program, "a step"});

    const auto& marks = trend.History.Marks();
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].TimeMs, raisedAt);
    EXPECT_EQ(marks[0].Kind, TrendMarkKind::AlarmRaised);
    EXPECT_EQ(marks[0].Text, "Alarm: the link to the module is lost.");
    EXPECT_EQ(marks[1].Kind, TrendMarkKind::ProgramStep);
    EXPECT_EQ(marks[1].Text, "program step 1 of 2: hold for 1 min");
    EXPECT_EQ(marks[2].TimeMs, clearedAt);
    EXPECT_EQ(marks[2].Kind, TrendMarkKind::AlarmCleared);
    EXPECT_EQ(marks[3].Kind, TrendMarkKind::ProgramStep);
    EXPECT_EQ(marks[3].Text, "program: a step");

    QCustomPlot plot;
    plot.resize(800, 400);
    TrendChart chart(plot);
    chart.Show(trend.History);
    // Four marks make two lines of each sort: an alarm raised and an alarm cleared share one list,
    // in time order.
    ASSERT_EQ(chart.AlarmLines().size(), 2);
    EXPECT_EQ(chart.AlarmLines()[0]->point1->key(), TrendChart::Key(raisedAt));
    EXPECT_EQ(chart.AlarmLines()[0]->pen().style(), Qt::DotLine);
    ASSERT_EQ(chart.ProgramLines().size(), 2);
    EXPECT_EQ(chart.ProgramLines()[0]->point1->key(), TrendChart::Key(raisedAt));
    EXPECT_EQ(chart.ProgramLines()[0]->pen().style(), Qt::DashDotLine);
    EXPECT_NE(chart.ProgramLines()[0]->pen().color(), chart.AlarmLines()[0]->pen().color());
    // Each program line carries its step's words.
    ASSERT_EQ(chart.ProgramLabels().size(), 2);
    // The label leaves out the leading "program " that the mark's text keeps, and for the second
    // step the "program: " put before it.
    EXPECT_EQ(chart.ProgramLabels()[0]->text(), QStringLiteral("step 1 of 2: hold for 1 min"));
    EXPECT_EQ(chart.ProgramLabels()[1]->text(), QStringLiteral("a step"));

    // The chart still follows the history given to Show, so a Sync after the Clear must take away
    // the lines and labels already drawn, not just add new ones.
    trend.History.Clear();
    chart.Sync();
    EXPECT_TRUE(chart.AlarmLines().isEmpty());
    EXPECT_TRUE(chart.ProgramLines().isEmpty());
    EXPECT_TRUE(chart.ProgramLabels().isEmpty());
}

} // namespace
} // namespace kelvora
