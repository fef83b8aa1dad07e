// The event column's sentences: each one built here reads back as its event,
// also through a whole line and the reader, and a log written before the
// format was one unit reads back with every event it holds.
#include "log_format/csv_log_reader.h"
#include "log_format/log_events.h"
#include "log_format/log_line.h"
#include "log_format/log_time.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace kelvora {
namespace {

using Kind = LogEventKind;

// "... °C" with the degree sign in UTF-8.
std::string Degrees(const std::string& value) {
    // The literal is split because a hex escape takes in every hex digit after it: with the C
    // joined on, \xB0C would be read as one value too large for a char.
    return value + " \xC2\xB0"
                   "C";
}

// The event a sentence should read back as, without its text.
LogEvent Expect(Kind kind, int channel = 0) {
    // Fields not set here keep their defaults, so the comparison also fails when the parser fills
    // in one that the sentence does not carry. Channel 0 means that no channel is named.
    LogEvent event;
    event.Kind = kind;
    event.Channel = channel;
    return event;
}

// The value is the one that was sent, not the one asked for: 100.0 sent for a typed 150.0 reads
// back as 100.0.
LogEvent ExpectSetPoint(SetPointOrigin origin, double value, bool delivered = true) {
    LogEvent event = Expect(Kind::SetPointSent);
    event.Origin = origin;
    event.Value = value;
    event.Delivered = delivered;
    return event;
}

LogEvent ExpectSetBack(const char* expected, const char* read) {
    LogEvent event = Expect(Kind::ClockSetBack);
    // The results are dereferenced unchecked, so both arguments have to be valid stamps in the
    // exact log form. The expected time comes first and is the later of the two.
    event.SetBack = ClockSetBack{*ParseLogTime(expected), *ParseLogTime(read)};
    return event;
}

TEST(LogEvents, EverySentenceReadsBackAsItsEvent) {
    using Origin = SetPointOrigin;
    // Each sentence comes from the same constant or function that writes it to the log, so this
    // table checks that writer and parser agree, not how the sentence is worded. The connected
    // event is expected with its kind alone: model, serial number and limits stay in the text.
    const struct {
        std::string Sentence;
        LogEvent Expected;
    } rows[] = {
        {RecordingStartedSentence, Expect(Kind::RecordingStarted)},
        {RecordingStoppedSentence, Expect(Kind::RecordingStopped)},
        {LinkLostSentence, Expect(Kind::LinkLost)},
        {LinkBackSentence, Expect(Kind::LinkBack)},
        {NotRespondingSentence, Expect(Kind::NotResponding)},
        {CloseDownSentSentence, Expect(Kind::CloseDownSent)},
        {ConnectedSentence("Heat/Cool Module", "S9040401", -20.0, 100.0), Expect(Kind::Connected)},
        {SetPointSentSentence({Origin::StartUp, 20.0, 20.0, true}),
         ExpectSetPoint(Origin::StartUp, 20.0)},
        {SetPointSentSentence({Origin::Request, 100.0, 150.0, true}),
         ExpectSetPoint(Origin::Request, 100.0)},
        {SetPointSentSentence({Origin::Reconnect, 25.0, 30.0, true}),
         ExpectSetPoint(Origin::Reconnect, 25.0)},
        {SetPointSentSentence({Origin::Program, -5.5, -5.5, false}),
         ExpectSetPoint(Origin::Program, -5.5, false)},
        {SensorOpenSentence(2), Expect(Kind::SensorOpen, 2)},
        {SensorBackSentence(1), Expect(Kind::SensorBack, 1)},
        {NoReplySentence(2), Expect(Kind::NoReply, 2)},
        {ShownSentence("Error: the module has gone."), Expect(Kind::Shown)},
        {AnnouncementSentence(Announcer::Alarm, "Alarm: the link to the module is lost."),
         Expect(Kind::AlarmRaised)},
        {AnnouncementSentence(Announcer::Alarm, "Alarm cleared: the module is back."),
         Expect(Kind::AlarmCleared)},
        {AnnouncementSentence(Announcer::Program, "program step 2 of 4: hold for 30 s"),
         Expect(Kind::Program)},
        {ClockSetBackSentence({*ParseLogTime("2026-12-14T10:30:02.000Z"),
                               *ParseLogTime("2026-12-14T09:30:02.000Z")}),
         ExpectSetBack("2026-12-14T10:30:02.000Z", "2026-12-14T09:30:02.000Z")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sentence);
        const LogEvent event = ParseLogEvent(row.Sentence);
        LogEvent expected = row.Expected;
        // An event keeps the whole sentence it was read from, so the text is added here once
        // instead of in each row.
        expected.Text = row.Sentence;
        EXPECT_EQ(event, expected);

        // The same after a trip through a line of the file.
        LogRecord record;
        record.TimeMs = *ParseLogTime("2026-12-14T09:30:07.412Z");
        record.SetPoint = 20.0;
        record.Event = row.Sentence;
        // One header and one line go in, so exactly one record has to come out. Sentences with
        // commas, such as the connected one, show that the event column survives the separators of
        // a CSV line.
        const CsvLog log = ReadCsvLog(LogHeaderLine() + FormatLogLine(record));
        ASSERT_EQ(log.Records.size(), 1u);
        EXPECT_EQ(log.Records[0], record);
        // The sentence taken from the file has to give the same event as the one that never left
        // memory.
        EXPECT_EQ(ParseLogEvent(log.Records[0].Event), event);
    }
}

TEST(LogEvents, SetPointsSayWhyTheyWentAndWhatWasAsked) {
    using Origin = SetPointOrigin;
    // The wording is spelled out here, so a change to it fails even when writer and parser change
    // together. Logs already written hold these sentences, and the parser goes by them.
    const struct {
        // Holds the origin, the value sent, the value asked for and whether it was delivered. The
        // origin picks the opening words and the name of the value asked for: typed, last sent or
        // planned. The note about the limits appears when the two values differ, so 30.0 for 30.0
        // has none and 100.0 for 150.0 has one; a start-up never has it.
        SetPointSent Sent;
        std::string Text;
    } rows[] = {
        {{Origin::Request, 30.0, 30.0, true}, "set point sent: " + Degrees("30.0")},
        {{Origin::Request, 100.0, 150.0, true},
         "set point sent: " + Degrees("100.0") + " (typed 150.0, clamped to the limits)"},
        // The start-up sends the field's value clamped, without a note.
        {{Origin::StartUp, 15.0, 20.0, true}, "first set point sent: " + Degrees("15.0")},
        {{Origin::Reconnect, 25.0, 30.0, true},
         "set point sent again: " + Degrees("25.0") + " (last sent 30.0, clamped to the limits)"},
        {{Origin::Program, 50.0, 55.0, false},
         "program set point sent: " + Degrees("50.0") +
             " (planned 55.0, clamped to the limits) (not delivered: the module went away)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(SetPointSentSentence(row.Sent), row.Text);
    }
    // Both limits share one unit, which follows the upper one.
    EXPECT_EQ(ConnectedSentence("Heater Module", "S9040401", -20.0, 100.0),
              "connected: Heater Module, serial S9040401, limits -20.0 to " + Degrees("100.0"));
    EXPECT_EQ(SensorOpenSentence(1), "sensor open on channel 1");
    EXPECT_EQ(NoReplySentence(2), "no reply from channel 2");
}

TEST(LogEvents, AnAnnouncementReadsBackAsItsAnnouncersOnOneLine) {
    // A text that already opens in its announcer's own way is kept; any other gets "Alarm: " or
    // "program: " in front. So "overheated" becomes "Alarm: overheated", and a program text that
    // begins with "Alarm:" cannot read back as an alarm. "program set point sent" gets the prefix
    // too, or it would read back as a set point. Each line break, \r\n included, becomes one
    // space, as an event takes one line.
    const struct {
        Announcer Who;
        std::string Text;
        std::string Sentence;
        Kind Expected;
    } rows[] = {
        {Announcer::Alarm, "Alarm: the sensor of channel 1 is open.",
         "Alarm: the sensor of channel 1 is open.", Kind::AlarmRaised},
        {Announcer::Alarm, "Alarm cleared: HIGH1 was turned off.",
         "Alarm cleared: HIGH1 was turned off.", Kind::AlarmCleared},
        {Announcer::Alarm, "overheated", "Alarm: overheated", Kind::AlarmRaised},
        {Announcer::Alarm, "program step 1 of 2: hold", "Alarm: program step 1 of 2: hold",
         Kind::AlarmRaised},
        {Announcer::Program, "program started: heat.json, 2 steps, at the end keep the set point",
         "program started: heat.json, 2 steps, at the end keep the set point", Kind::Program},
        {Announcer::Program, "a step", "program: a step", Kind::Program},
        {Announcer::Program, "Alarm: not an alarm", "program: Alarm: not an alarm", Kind::Program},
        {Announcer::Program, "program set point sent: " + Degrees("5.0"),
         "program: program set point sent: " + Degrees("5.0"), Kind::Program},
        {Announcer::Program, "program step 1\nof 2:\r\nhold", "program step 1 of 2: hold",
         Kind::Program},
        {Announcer::Alarm, "", "Alarm: ", Kind::AlarmRaised},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sentence);
        const std::string sentence = AnnouncementSentence(row.Who, row.Text);
        EXPECT_EQ(sentence, row.Sentence);
        // The parser sees the sentence alone and is not told who announced it, so the opening
        // words have to carry that.
        EXPECT_EQ(ParseLogEvent(sentence).Kind, row.Expected);
    }
}

TEST(LogEvents, WhatIsNoSentenceOfTheLogIsOther) {
    // Near misses: a capital, a space at the end, a channel other than 1 or 2, a value without its
    // unit or with two points. The parser has to match a sentence to its very end, as a looser
    // match would turn a note typed by hand into an event. Two equal times are no step back
    // either.
    for (const std::string text :
         {"Link lost", "link lost ", "sensor open on channel 3", "sensor open on channel ",
          "no reply from channel 12", "set point sent: warm", "set point sent: 30.0",
          "set point sent: 30.0.1 \xC2\xB0"
          "C",
          "programme", "Alarmed", "alarm: lower case", "a note someone added",
          // A clock set back names two log times, the later first.
          "wall clock set back from 2026-12-14T10:30:02.000Z",
          "wall clock set back from 2026-12-14T10:30:02Z to 2026-12-14T09:30:02.000Z",
          "wall clock set back from 2026-12-14T09:30:02.000Z to 2026-12-14T10:30:02.000Z",
          "wall clock set back from 2026-12-14T09:30:02.000Z to 2026-12-14T09:30:02.000Z",
          "wall clock set back from 2026-12-14T10:30:02.000Z to 2026-12-14T09:30:02.000Z "}) {
        SCOPED_TRACE(text);
        const LogEvent event = ParseLogEvent(text);
        EXPECT_EQ(event.Kind, Kind::Other);
        // An unknown sentence keeps its text unchanged, so nothing written in the column is lost.
        EXPECT_EQ(event.Text, text);
    }
    // An empty column is not Other: it marks an ordinary line of readings.
    EXPECT_EQ(ParseLogEvent("").Kind, Kind::Reading);
}

TEST(LogEvents, ALogWrittenBeforeTheFormatWasOneUnitReadsBackWithItsEvents) {
    // Written by Kelvora 1.7.0 over the virtual module program: a program of
    // four steps, the channel 1 high alarm at 21.6 °C and the link-lost
    // alarm on, the module unplugged and back, the run killed, then started
    // again with the same --log and closed.
    std::ifstream file(KELVORA_LOG_SAMPLES "/run-1.7.0.csv", std::ios::binary);
    // Without this stop a sample that cannot be opened would show up further down as wrong counts.
    ASSERT_TRUE(file);
    std::stringstream text;
    // Opened in binary mode, the file reaches the reader with its line ends just as they are
    // stored.
    text << file.rdbuf();
    const CsvLog log = ReadCsvLog(text.str());
    ASSERT_TRUE(log.Summary.Ok()) << log.Summary.Error;
    // No line may be passed over, or the counts below would be of a part of the file only.
    EXPECT_EQ(log.Summary.Skipped, 0u);

    // A kind enters the map when it is first counted, so the comparison below also fails on a kind
    // that is not listed. A sentence the parser no longer knows would turn up as Other.
    std::map<Kind, int> counts;
    std::vector<std::string> marks;
    for (const LogRecord& record : log.Records) {
        const LogEvent event = ParseLogEvent(record.Event);
        ++counts[event.Kind];
        // Alarm and program sentences are also kept word for word in file order, since counts
        // alone would miss a changed text or a swapped pair.
        if (event.Kind == Kind::AlarmRaised || event.Kind == Kind::AlarmCleared ||
            event.Kind == Kind::Program)
            marks.push_back(event.Text);
    }
    // Two starts but one stop: the killed run could not write its own. Two alarms raised, two
    // cleared and six program events make the ten marks compared next.
    EXPECT_EQ(counts, (std::map<Kind, int>{{Kind::Reading, 72},
                                           {Kind::RecordingStarted, 2},
                                           {Kind::RecordingStopped, 1},
                                           {Kind::Connected, 3},
                                           {Kind::SetPointSent, 84},
                                           {Kind::Shown, 1},
                                           {Kind::LinkLost, 1},
                                           {Kind::LinkBack, 1},
                                           {Kind::CloseDownSent, 1},
                                           {Kind::AlarmRaised, 2},
                                           {Kind::AlarmCleared, 2},
                                           {Kind::Program, 6}}));
    // Alarms fall between the program's steps: the link is lost in step 1 and back in step 2. The
    // high alarm comes at 21.7 against a limit of 21.6, and clears at 21.1 once step 3 has begun
    // to ramp down.
    EXPECT_EQ(marks,
              (std::vector<std::string>{
                  "program started: /tmp/fixture/program.json, 4 steps, at the end go to " +
                      Degrees("20.0"),
                  "program step 1 of 4: ramp to " + Degrees("27.0") +
                      " at 30.0 \xC2\xB0"
                      "C/min",
                  "Alarm: the link to the module is lost.",
                  "program step 2 of 4: hold for 30 s",
                  "Alarm cleared: the module is back.",
                  "Alarm: channel 1 is above its high limit of " + Degrees("21.6") + " (" +
                      Degrees("21.7") + ").",
                  "program step 3 of 4: ramp to " + Degrees("18.0") + " over 15 s",
                  "Alarm cleared: channel 1 is back below its high limit of " + Degrees("21.6") +
                      " (" + Degrees("21.1") + ").",
                  "program step 4 of 4: hold for 1 min",
                  "program ended: /tmp/fixture/program.json; at the end go to " + Degrees("20.0"),
              }));
}

} // namespace
} // namespace kelvora
