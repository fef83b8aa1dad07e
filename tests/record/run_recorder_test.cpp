// A run recorded on the virtual module and the virtual clock.
#include "log_format/csv_fields.h"
#include "log_format/log_events.h"
#include "log_format/log_time.h"
#include "record/support/comma_locale.h"
#include "record/support/recorder_rig.h"

#include <gtest/gtest.h>

#include <regex>

namespace kelvora {
namespace {

using test::RecorderRig;
using test::TwoChannelHeatCool;
using Texts = std::vector<std::string>;

constexpr char Header[] = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event";
// Expected when the rig's module is found running, both at start-up and when a recording begins
// mid-run. The literal is split so that the C is not taken as a further digit of the \xB0 escape.
const std::string Connected =
    "connected: Heat/Cool Module, serial S9040401, limits -20.0 to 100.0 \xC2\xB0"
    "C";

// The value cells and the event of a line: "c1|c2|setpoint|event".
std::string Cells(const test::LogLine& line) {
    // An empty cell leaves its bars side by side, so "||20.0|" is a line with a set point but no
    // readings and no event.
    return line.Channel1 + "|" + line.Channel2 + "|" + line.SetPoint + "|" + line.Event;
}

// Built from the records, which leave out the header, so index 0 is the first line after it.
Texts AllCells(const RecorderRig& r) {
    Texts cells;
    for (const test::LogLine& line : r.Records())
        cells.push_back(Cells(line));
    return cells;
}

// The recorder starts before the run, so the first reading is logged while no set point has been
// sent and its set point cell is empty. The 4 s that follow hold two polls, 2 s apart, which is
// why the polled text is expected twice.
TEST(RunRecorder, AReadingLineForEachExchangeWithOneOrTwoChannels) {
    const struct {
        int Channels;
        const char* Reading; // before the first set point, then after it
        const char* Polled;
    } rows[] = {
        {2, "21.5|30.0||", "21.5|30.0|20.0|"},
        {1, "21.5|||", "21.5||20.0|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Channels);
        ModuleModel::Settings settings = TwoChannelHeatCool();
        settings.Channels = row.Channels;
        RecorderRig r(settings);
        // Set for the one-channel row too, where the expected cells show that this 30.0 stays out
        // of the log.
        r.Rig.Module.Model.Channels[1].Temperature = 30.0;
        ASSERT_TRUE(r.Start());
        r.Rig.Start(20.0);
        r.Rig.Loop.RunFor(4000);

        // Everything is in the file already, before any stop or sync.
        r.Rig.Settle();
        const Texts lines = r.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], Header);
        EXPECT_EQ(AllCells(r), (Texts{"|||recording started", row.Reading,
                                      "||20.0|first set point sent: 20.0 \xC2\xB0"
                                      "C",
                                      "||20.0|" + Connected, row.Polled, row.Polled}));
        // An ordinary line is short.
        EXPECT_LT(lines.back().size() + 1, 100u);

        r.Recorder.Stop();
        EXPECT_EQ(r.Events().back(), "recording stopped");
        EXPECT_FALSE(r.Recorder.Recording());
    }
}

TEST(RunRecorder, TheEventsOfARunInOrder) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    ModuleModel& module = r.Rig.Module.Model;

    // A clamped request still counts as sent: 150 goes out as 100.0, and the event keeps the typed
    // value.
    ASSERT_TRUE(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "150").Result == RequestResult::Sent);
    ASSERT_TRUE(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "30").Result == RequestResult::Sent);
    module.Channels[0].SensorOpen = true;
    r.Rig.Loop.RunFor(4000); // two polls, one event
    r.Rig.Settle();
    // Two changes fall into one poll: the sensor of channel 1 returns and channel 2 goes quiet.
    // Each gets its own event line, channel 1 first.
    module.Channels[0].SensorOpen = false;
    module.Channels[1].Silent = true;
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    // The answer coming back writes no event; the expected list goes straight from the missing
    // reply to the alarm.
    module.Channels[1].Silent = false;
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    // Quotes and a comma would break a bare CSV field, so this text checks that the event is
    // quoted on writing and comes back unchanged.
    r.Rig.Run.Announce({RunEventSource::Alarm, "Alarm: \"quoted\", with a comma"});
    r.Rig.Run.RequestClose();
    r.Rig.Settle();
    r.Recorder.Stop();

    EXPECT_EQ(r.Events(), (Texts{"recording started",
                                 "first set point sent: 20.0 \xC2\xB0"
                                 "C",
                                 Connected,
                                 "set point sent: 100.0 \xC2\xB0"
                                 "C (typed 150.0, clamped to the limits)",
                                 "set point sent: 30.0 \xC2\xB0"
                                 "C",
                                 "sensor open on channel 1", "sensor back on channel 1",
                                 "no reply from channel 2", "Alarm: \"quoted\", with a comma",
                                 "close-down sent", "recording stopped"}));

    // The readings around them: nothing for an open sensor or a channel that
    // did not answer, and the set point last sent on every line.
    const Texts cells = AllCells(r);
    // An event that is not found gives cells.size(). That is why the index is checked below before
    // one is added to it; with one subtracted it lands on the last line, and the comparison fails
    // without reading out of range.
    const auto at = [&](const std::string& event) {
        return std::find(cells.begin(), cells.end(), event) - cells.begin();
    };
    const auto clamped = at("||100.0|set point sent: 100.0 \xC2\xB0"
                            "C (typed 150.0, clamped to the limits)");
    ASSERT_LT(clamped + 1, static_cast<long>(cells.size()));
    // The Set's own reading follows its frames.
    EXPECT_EQ(cells[static_cast<std::size_t>(clamped + 1)], "21.5|21.5|100.0|");
    // A reading is written before the event it gave rise to, so the line above the event holds the
    // empty cell of the open sensor.
    EXPECT_EQ(cells[static_cast<std::size_t>(at("||30.0|sensor open on channel 1") - 1)],
              "|21.5|30.0|");
    EXPECT_EQ(cells[static_cast<std::size_t>(at("||30.0|sensor back on channel 1") - 1)],
              "21.5||30.0|");
}

TEST(RunRecorder, ALostLinkOnceAndItsReturnBeforeTheStartUpAfterIt) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    ASSERT_TRUE(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "30").Result == RequestResult::Sent);
    // Start-up and the Set have written their events by now; counting them lets the check below
    // look at the loss and the return alone.
    const std::size_t before = r.Events().size();

    r.Rig.Module.Unplug();
    // Long enough for a 2 s poll to fall due and find the module gone.
    r.Rig.Loop.RunFor(2500);
    r.Rig.Settle();
    r.Rig.Watch.Fire();
    r.Rig.Settle(); // a look that does not find it yet
    // The failed look and this minute without a link add no lines: "link back" follows directly on
    // the loss and its shown message.
    r.Rig.Loop.RunFor(60'000);
    // It comes back as the heat-only model, whose limits clamp 30 to 25.
    r.Rig.Settle();
    // The model is swapped while unplugged, so the run meets new limits on its return. The upper
    // limit of 250 tenths turns the last set point of 30.0 into 25.0, and the lower limit of -1999
    // tenths is reported as 0.0.
    ModuleModel::Settings heater = TwoChannelHeatCool();
    heater.HeatCool = false;
    heater.LowerLimitTenths = -1999;
    heater.UpperLimitTenths = 250;
    r.Rig.Module.Model = ModuleModel(heater);
    r.Rig.Module.Devices[0].Description = "Heater Module";
    r.Rig.Module.Plug();
    r.Rig.Watch.Fire();
    r.Rig.Settle();
    ASSERT_EQ(r.Rig.Run.Link(), LinkState::Running);

    const Texts events = r.Events();
    EXPECT_EQ(Texts(events.begin() + static_cast<long>(before), events.end()),
              (Texts{"link lost", "shown: FT_Purge TX - Device Not Found....", "link back",
                     "set point sent again: 25.0 \xC2\xB0"
                     "C (last sent 30.0, clamped to the limits)",
                     "connected: Heater Module, serial S9040401, limits 0.0 to 25.0 \xC2\xB0"
                     "C"}));
}

TEST(RunRecorder, ASetCutShortByTheLossIsMarkedUndelivered) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    // Queued before the request, because SetAndWait is what drives the loop through the pause.
    r.Rig.Loop.At(1000, [&] { r.Rig.Module.Unplug(); }); // during the pause
    ASSERT_EQ(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "42").Result, RequestResult::Dropped);
    const Texts events = r.Events();
    // Guards the step back of three from the end below.
    ASSERT_GE(events.size(), 3u);
    // The loss is told as the first call fails; the set point's end after it.
    EXPECT_EQ(Texts(events.end() - 3, events.end()),
              (Texts{"link lost", "shown: FT_Purge TX - Device Not Found....",
                     "set point sent: 42.0 \xC2\xB0"
                     "C (not delivered: the module went away)"}));
}

// Here the run starts first and the recorder second, the reverse of the other tests. The events of
// the start-up are past by then, so the recorder writes one line for the present state right after
// its own start line.
TEST(RunRecorder, ARecordingBegunMidRunSaysWhereTheRunStands) {
    const struct {
        const char* Name;
        std::function<void(test::RunRig&)> Before;
        Texts Events;
    } rows[] = {
        {"running", [](test::RunRig&) {}, {"recording started", Connected}},
        {"module silent",
         [](test::RunRig& rig) {
             for (auto& channel : rig.Module.Model.Channels)
                 channel.Silent = true;
         },
         {"recording started", "module not responding"}},
        {"module gone",
         [](test::RunRig& rig) { rig.Loop.At(100, [&rig] { rig.Module.Unplug(); }); },
         {"recording started", "link lost"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        RecorderRig r;
        // Has to come before the run starts, so that the silence or the queued unplugging meets
        // the start-up itself.
        row.Before(r.Rig);
        r.Rig.Start(20.0);
        ASSERT_TRUE(r.Start());
        EXPECT_EQ(r.Events(), row.Events);
    }
}

TEST(RunRecorder, ASilentControllerAtStartUpIsShownAndNotResponding) {
    RecorderRig r;
    for (auto& channel : r.Rig.Module.Model.Channels)
        channel.Silent = true;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    // A reading with no answers is still a line, with its cells empty. Although both channels are
    // silent, only channel 1 is named, and the set point cell stays empty because none was sent.
    EXPECT_EQ(AllCells(r), (Texts{"|||recording started", "|||", "|||no reply from channel 1",
                                  "|||shown: USB OK; Temp controller not responding",
                                  "|||module not responding"}));
}

TEST(RunRecorder, AWallClockSetBackIsALineOfItsOwnBeforeTheTimeThatWentBack) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    r.Rig.Loop.RunFor(6000);
    r.Rig.Settle();
    const std::int64_t hour = 3'600'000;
    // One second on from the polls, so the clock is changed during a wait and not during an
    // exchange.
    r.Rig.Loop.RunFor(1000);
    const std::int64_t setAt = r.Rig.Clock.UtcMs();
    r.Rig.Clock.SetUtcMs(setAt - hour);
    r.Rig.Loop.RunFor(5000);
    r.Rig.Settle();
    r.Recorder.Stop();

    // Each line keeps the time the wall clock read; elapsed_s goes on.
    const std::vector<test::LogLine> records = r.Records();
    std::vector<std::size_t> marks;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(std::stod(records[i - 1].Elapsed), std::stod(records[i].Elapsed));
        }
        // The mark is found by parsing the event, which also shows that the log's own reader
        // recognises the sentence.
        if (ParseLogEvent(records[i].Event).Kind == LogEventKind::ClockSetBack)
            marks.push_back(i);
    }
    ASSERT_EQ(marks.size(), 1u);
    const test::LogLine& mark = records[marks[0]];
    const test::LogLine& before = records[marks[0] - 1];
    const test::LogLine& after = records[marks[0] + 1];
    // Set back while the run waited between two polls: the poll after is the
    // first line stamped, the mark just before it with its time and elapsed.
    const std::int64_t polledAt = *ParseLogTime(after.Time);
    EXPECT_LT(polledAt, *ParseLogTime(before.Time));
    EXPECT_EQ(mark.Time, after.Time);
    EXPECT_EQ(mark.Elapsed, after.Elapsed);
    // The "from" time is what the clock would have read at this poll without the change, not the
    // last time logged. That is why it lies later than setAt below.
    EXPECT_EQ(mark.Event, ClockSetBackSentence({polledAt + hour, polledAt}));
    EXPECT_EQ(mark.Event, "wall clock set back from " + FormatLogTime(polledAt + hour) + " to " +
                              FormatLogTime(polledAt));
    EXPECT_GT(polledAt + hour, setAt);
    EXPECT_EQ(Cells(after), "21.5|21.5|20.0|");
    // The first seven characters are the two empty channels and the set point: "||20.0|".
    EXPECT_EQ(Cells(mark).substr(0, 7), "||20.0|");
}

TEST(RunRecorder, TimesFollowTheClocksAcrossTheTickCountsWrap) {
    RecorderRig r;
    // The 32-bit tick count wraps 1.5 s into the recording.
    r.Rig.Clock.Advance(0xFFFFFFFFu - r.Rig.Clock.GetTickCount() - 1499);
    r.Rig.Clock.SetUtcMs(test::TestEpoch().toMSecsSinceEpoch());
    r.Rig.Loop.RunFor(5000); // the wall clock is 5 s past the epoch
    r.Rig.Settle();
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    r.Rig.Loop.RunFor(24ull * 3600 * 1000); // a day
    r.Rig.Settle();
    r.Recorder.Stop();

    const std::vector<test::LogLine> records = r.Records();
    // A day of polls every 2 s is 43,200 readings.
    ASSERT_GT(records.size(), 43'000u);
    for (const test::LogLine& line : records) {
        // Both clocks moved with the virtual loop: the wall clock shows the
        // epoch + 5 s + the elapsed seconds.
        const std::size_t point = line.Elapsed.find('.');
        // The point and exactly three digits make four characters, so the part after the point can
        // be read as milliseconds: "12.345" gives 12 * 1000 + 345 = 12345.
        ASSERT_EQ(line.Elapsed.size() - point, 4u) << line.Elapsed;
        const qint64 ms = std::stoll(line.Elapsed.substr(0, point)) * 1000 +
                          std::stoll(line.Elapsed.substr(point + 1));
        ASSERT_EQ(line.Time,
                  FormatLogTime(test::TestEpoch().addMSecs(5000 + ms).toMSecsSinceEpoch()));
    }
    // The loop had already run 5000 ms when the recording began, and elapsed time counts from that
    // start.
    EXPECT_EQ(records.back().Elapsed, ElapsedText(r.Rig.Loop.Now() - 5000));
    EXPECT_EQ(records.back().Time.substr(0, 11), "2026-12-15T");
}

TEST(RunRecorder, ACommaLocaleStillWritesPoints) {
    // Must outlive the rig's work, so that each number is formatted while the comma is in force.
    const test::CommaLocale comma;
    RecorderRig r;
    r.Rig.Module.Model.Channels[1].Temperature = -12.5;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.5);
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    // The typed text uses the comma, which is passed along as the decimal separator; the log below
    // must still show 30.5.
    ASSERT_TRUE(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "30,5", ",").Result == RequestResult::Sent);
    const Texts cells = AllCells(r);
    // The event of the Set comes next to last, and its own reading closes the log.
    EXPECT_EQ(cells[cells.size() - 2], "||30.5|set point sent: 30.5 \xC2\xB0"
                                       "C");
    EXPECT_EQ(cells.back(), "21.5|-12.5|30.5|");
    // The empty alternative after the last bar lets blank cells match, since event lines have no
    // channel values.
    const std::regex decimal("-?[0-9]+\\.[0-9]|");
    for (const test::LogLine& line : r.Records()) {
        EXPECT_TRUE(std::regex_match(line.Elapsed, std::regex("[0-9]+\\.[0-9]{3}")));
        for (const std::string* cell : {&line.Channel1, &line.Channel2, &line.SetPoint})
            EXPECT_TRUE(std::regex_match(*cell, decimal)) << *cell;
    }
}

TEST(RunRecorder, AppendingKeepsEverythingAndWritesNoSecondHeader) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    r.Recorder.Stop();
    const std::string first = test::FileBytes(r.Path());

    // The run is already going, so this recording opens with the connected line and has no first
    // set point event.
    ASSERT_TRUE(r.Start());
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    r.Recorder.Stop();
    const std::string both = test::FileBytes(r.Path());
    EXPECT_EQ(both.substr(0, first.size()), first);
    const Texts lines = r.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Header), 1);
    const Texts events = r.Events();
    EXPECT_EQ(Texts(events.end() - 4, events.end()),
              (Texts{"recording stopped", "recording started", Connected, "recording stopped"}));
    // The second recording counts its own time.
    EXPECT_EQ(
        r.Records()[first.empty() ? 0 : std::count(first.begin(), first.end(), '\n') - 1].Elapsed,
        "0.000");
}

TEST(RunRecorder, AFileThatEndsMidLineKeepsItAndGetsOurLinesAfterIt) {
    RecorderRig r;
    const std::string before = std::string(Header) + "\n2026-12-14T08:00:00.000Z,1.000,21";
    // QFile does not create missing folders, and this file is written before the recorder has
    // started.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(r.Path()).path()));
    {
        // The inner scope closes the file, so its bytes are written out before the recorder opens
        // it. The text ends without a newline on purpose.
        QFile file(r.Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before.data(), static_cast<qint64>(before.size()));
    }
    ASSERT_TRUE(r.Start());
    const std::string after = test::FileBytes(r.Path());
    EXPECT_EQ(after.substr(0, before.size() + 1), before + "\n");
    // The new start line stands alone after the added newline, with its three value cells empty
    // and no second header before it.
    EXPECT_EQ(r.Lines().back(), "2026-12-14T09:30:00.000Z,0.000,,,,\"recording started\"");
}

TEST(RunRecorder, UnsyncedLinesReachTheDiskWithinAMinuteAndAtTheStop) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    EXPECT_TRUE(r.SyncTimer.Enabled());
    r.Rig.Start(20.0);
    r.Rig.Loop.RunFor(55'000);
    r.Rig.Settle();
    // The minute counts from the first unsynced line, here the start line. Were it restarted by
    // each poll, no sync would come while the run polls.
    EXPECT_EQ(r.Recorder.Syncs(), 0); // polls every 2 s do not put it off
    r.Rig.Loop.RunFor(5000);
    r.Rig.Settle();
    EXPECT_EQ(r.Recorder.Syncs(), 1);

    // An hour of polling: a sync each minute or so, and never a line older
    // than a minute unsynced.
    std::uint64_t lastSync = r.Rig.Loop.Now();
    int syncs = r.Recorder.Syncs();
    for (int second = 0; second < 3600; ++second) {
        r.Rig.Loop.RunFor(1000);
        r.Rig.Settle();
        if (r.Recorder.Syncs() != syncs) {
            syncs = r.Recorder.Syncs();
            lastSync = r.Rig.Loop.Now();
        }
        // After a sync the timer waits for the next line, up to 2 s away, and then runs its 60 s,
        // hence 62 s at most. An hour of such gaps holds 3600 / 62, or 58 whole ones, the least
        // number expected below.
        ASSERT_LE(r.Rig.Loop.Now() - lastSync, 62'000u);
    }
    EXPECT_GE(syncs, 58);

    // After the last line, one more sync and then a quiet timer.
    r.Rig.Run.RequestClose();
    // The close-down line starts one last minute, which this outlasts.
    r.Rig.Loop.RunFor(61'000);
    r.Rig.Settle();
    EXPECT_FALSE(r.SyncTimer.Enabled());
    syncs = r.Recorder.Syncs();
    r.Rig.Loop.RunFor(600'000);
    r.Rig.Settle();
    EXPECT_EQ(r.Recorder.Syncs(), syncs);

    // The count of syncs begins anew with each recording, so the 1 below is the stop's sync alone,
    // despite the many before.
    ASSERT_TRUE(r.Start());
    r.Recorder.Stop();
    EXPECT_EQ(r.Recorder.Syncs(), 1); // the stop's own
    EXPECT_FALSE(r.SyncTimer.Enabled());
}

} // namespace
} // namespace kelvora
