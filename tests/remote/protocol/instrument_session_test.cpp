// The instrument session against a fake model: commands answer nothing,
// each query once, the responses of a message on one line; errors, the
// queue, the status registers, *OPC? and *WAI with outcomes that come later.
#include "remote/protocol/instrument_session.h"
#include "remote/support/session_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::string Identity = "Kelvora,Heat/Cool Module,S9040401,1.7.0";

// The rig supplies the fake model, the output that records lines and the session between them. A
// set point asked for stays pending until the test calls its Done, so each test decides when an
// outcome comes.
class Session : public test::SessionRig {
protected:
    // The one line a message answered with.
    std::string Ask(const std::string& line) {
        const Lines lines = Send(line);
        EXPECT_EQ(lines.size(), 1u) << line;
        return lines.empty() ? std::string() : lines.front();
    }

    // The queue's entries, read as a client does: SYST:ERR? until 0.
    Lines Errors() {
        // Reading empties the queue, so a second call gives only what came since. The queue holds
        // 20 entries, so 30 reads are enough to reach its end.
        Lines entries;
        for (int i = 0; i < 30; ++i) {
            const std::string entry = Ask("SYST:ERR?");
            if (entry == R"(0,"No error")")
                return entries;
            entries.push_back(entry);
        }
        ADD_FAILURE() << "the error queue does not end";
        return entries;
    }

    // The outcome of the set point last asked for.
    void Outcome(const RequestOutcome& outcome) { model.SetPoints.back().Done(outcome); }
};

// All rows go to one session, so settings carry over: "TOL 1" gives a band alone, and the later
// TOL? still answers 60 for the time. The set points asked for stay pending all along, yet the
// queries answer, since only *WAI and *OPC? wait for them. *SRE 255 reads back as 191 because bit
// 6 (64) cannot be enabled, and an enable mask of 65535 as 32767 because bit 15 is dropped.
TEST_F(Session, CommandsAnswerNothingAndTheQueriesOfAMessageOneLine) {
    struct Row {
        std::string line;
        Lines out;
    } const rows[] = {
        {"*IDN?", {Identity}},
        {"*idn?", {Identity}},
        {"", {}},
        {"SOUR:TEMP 25", {}},
        {"*RST;*CLS;STAT:PRES;*OPC;STAT:OPER:ENAB 0;SOUR:TEMP:TOL 1", {}},
        {"SOUR:TEMP 25;TEMP?", {"20.0"}},
        {"MEAS:TEMP?;TEMP2?", {"21.5;19.8"}},
        {"meas:temp? 2;:sour:temp?;*tst?", {"19.8;20.0;0"}},
        {"MEASURE:SCALAR:TEMPERATURE1?;:MEAS:TEMPERATURE? 2", {"21.5;19.8"}},
        {"SYST:VERS?;:SYSTEM:VERSION?", {"1999.0;1999.0"}},
        {"STAT?;:ALARM?;:PROG:STAT?", {"RUNNING;NONE;IDLE,0,0,0,0"}},
        {"SOUR:TEMP:LIM?;:SOUR:TEMP? MIN;TEMP? maximum", {"-20.0,100.0;-20.0;100.0"}},
        {"SOUR:TEMP:TOL?", {"1,60"}},
        {"SOUR:TEMP:TOL 0.25 CEL,90;TOL?", {"0.25,90"}},
        {"*ESE 60;*ESE?;*SRE 255;*SRE?", {"60;191"}},
        {"STAT:OPER:ENAB 65535;ENAB?;:STAT:QUES:ENAB 512.4;ENAB?", {"32767;512"}},
        // A command error ends the message; what came before still answers.
        {"MEAS:TEMP?;FOO;*IDN?", {"21.5"}},
        // An execution error does not.
        {"*TST?;SOUR:TEMP abc;*TST?", {"0;0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Send(row.line), row.out);
    }
}

// After each bad message *IDN? must answer its own line. A missing or extra response would shift
// every later answer for a client that counts one line to each query message.
TEST_F(Session, EveryErrorGoesToTheQueueAndTheExchangeStaysInStep) {
    // Responses given before the error still go out, as in the second row. There, SOUR:TEMP is
    // looked up below MEAS: because it lacks the leading colon. "SOUR:TEMP 2,5" is two parameters,
    // not a number with a decimal comma.
    struct Row {
        std::string line;
        Lines out;
        std::string entry;
    } const rows[] = {
        {"FOO", {}, R"(-113,"Undefined header;FOO")"},
        {"MEAS:TEMP?;SOUR:TEMP 25",
         {"21.5"},
         R"e(-113,"Undefined header;MEAS:SOUR:TEMP (after ';' a header goes on at MEAS:, a leading ':' starts at the root)")e"},
        {"MEAS::TEMP?", {}, R"(-102,"Syntax error;'MEAS::TEMP?' is not a header")"},
        {"SOUR:TEMP \"25\"",
         {},
         R"(-104,"Data type error;the set point is a number, not a string")"},
        {"SOUR:TEMP? 5", {}, R"(-104,"Data type error;'5' where MIN or MAX belongs")"},
        {"*IDN? 1", {}, R"(-108,"Parameter not allowed;*IDN? takes none")"},
        {"SOUR:TEMP 1,2", {}, R"(-108,"Parameter not allowed;SOUR:TEMP takes 1 at most")"},
        {"MEAS:TEMP2? 1",
         {},
         R"(-108,"Parameter not allowed;the channel is in the header already")"},
        {"SOUR:TEMP",
         {},
         R"(-109,"Missing parameter;SOUR:TEMP needs a temperature in Celsius, MIN or MAX")"},
        {"*ESE", {}, R"e(-109,"Missing parameter;*ESE needs a mask (0 to 255)")e"},
        {"MEAS:TEMP3?", {}, R"e(-114,"Header suffix out of range;MEAS:TEMP3? (channel 1 or 2)")e"},
        {"SOUR:TEMP 25 K", {}, R"e(-131,"Invalid suffix;'K' (C or CEL)")e"},
        {"*ESE 4 C", {}, R"(-138,"Suffix not allowed;'C' after a mask")"},
        {"SOUR:TEMP:TOL 1,60 S", {}, R"(-138,"Suffix not allowed;'S' after the time")"},
        {"PROG:STOP", {}, R"(-221,"Settings conflict;no program runs")"},
        {"*ESE 256", {}, R"e(-222,"Data out of range;'256' (0 to 255)")e"},
        {"*SRE -1", {}, R"e(-222,"Data out of range;'-1' (0 to 255)")e"},
        {"MEAS:TEMP? 3", {}, R"e(-222,"Data out of range;no channel '3' (1 or 2)")e"},
        {"SOUR:TEMP:TOL 101", {}, R"e(-222,"Data out of range;band '101' (0 to 100)")e"},
        {"SOUR:TEMP:TOL 1,-1", {}, R"e(-222,"Data out of range;time '-1' (0 to 86400 s)")e"},
        {"SOUR:TEMP abc",
         {},
         R"(-224,"Illegal parameter value;'abc' is not a number, MIN or MAX")"},
        {"SOUR:TEMP 2,5", {}, R"(-108,"Parameter not allowed;SOUR:TEMP takes 1 at most")"},
        {"SOUR:TEMP 1e400", {}, R"(-224,"Illegal parameter value;'1e400' is not a finite number")"},
        {"SOUR:TEMP? MID", {}, R"(-224,"Illegal parameter value;'MID' is not MIN or MAX")"},
        {"MEAS:TEMP? 1.5", {}, R"(-224,"Illegal parameter value;channel '1.5' is not 1 or 2")"},
        {"MEAS:TEMP? one",
         {},
         R"(-224,"Illegal parameter value;the channel 'one' is not a number")"},
        {"PROG:RUN \"\"", {}, R"(-224,"Illegal parameter value;an empty file name")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Send(row.line), row.out);
        EXPECT_EQ(Send("*IDN?"), Lines{Identity});
        // Exactly one entry for each message, and the queue is empty for the next row.
        EXPECT_EQ(Errors(), Lines{row.entry});
    }
    // Nothing was sent for any of them.
    EXPECT_TRUE(model.SetPoints.empty());
}

// A query that has no number to give answers 9.91E+37, SCPI's "not a number", so the client still
// gets one response. Why there is none goes to the queue, except for an open sensor, which sets
// the temperature bit (16) of the questionable register instead.
TEST_F(Session, ReadingsAnswerNumbersOnly) {
    struct Row {
        const char* name;
        // Empty stands for a channel without any reading; a reading marked not fresh is treated
        // the same way.
        std::optional<Reading> reading;
        int channels;
        std::string query;
        std::string out;
        Lines errors = {};
        // STATus:QUEStionable's event register afterwards.
        std::string questionable = "0";
    } const rows[] = {
        {"a reading", Measured(23.7), 2, "MEAS:TEMP?", "23.7"},
        {"below zero", Measured(-5.0), 2, "MEAS:TEMP? 1", "-5.0"},
        {"channel 2 by suffix", Measured(23.7), 2, "MEAS:TEMP2?", "23.7"},
        {"none",
         std::nullopt,
         2,
         "MEAS:TEMP?",
         "9.91E+37",
         {R"e(-230,"Data corrupt or stale;no fresh reading of channel 1 (the link is RUNNING)")e"}},
        {"stale",
         Measured(23.7, false),
         2,
         "MEAS:TEMP?",
         "9.91E+37",
         {R"e(-230,"Data corrupt or stale;no fresh reading of channel 1 (the link is RUNNING)")e"}},
        {"an open sensor", ReadOpen(), 2, "MEAS:TEMP?", "9.91E+37", {}, "16"},
        {"channel 2 of a one-channel module",
         Measured(23.7),
         1,
         "MEAS:TEMP2?",
         "9.91E+37",
         {R"(-241,"Hardware missing;the module has one channel")"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<TimedReading> taken =
            row.reading ? std::optional<TimedReading>(TimedReading{*row.reading}) : std::nullopt;
        // Both channels get the row's reading, so in the last row it is the channel count alone
        // that refuses channel 2.
        model.Now.Readings = {taken, taken};
        model.Now.Channels = row.channels;
        // Clears the event bits the row before may have latched; otherwise the 16 of the open
        // sensor would show in the next row.
        Send("*CLS");
        EXPECT_EQ(Ask(row.query), row.out);
        EXPECT_EQ(Errors(), row.errors);
        EXPECT_EQ(Ask("STAT:QUES?"), row.questionable);
    }
}

// The session passes on the number it read and leaves the module's limits to the model: 150 goes
// out as 1500 tenths, and only the outcome tells of the clamping to 100.0. Digits past the tenths
// do not round up, so 24.95 is 249.
TEST_F(Session, ASetPointGoesOutAsWrittenAndItsOutcomeReachesTheQueue) {
    struct Row {
        std::string line;
        std::int64_t tenths;
        // With two arguments, the first is what was sent and the second what was asked for. Where
        // they differ, the queue gets a -222 entry naming the value sent.
        RequestOutcome outcome;
        Lines errors = {};
    } const rows[] = {
        {"SOUR:TEMP 24.9", 249, SentOutcome(249)},
        {"source:temperature +2.495E1 CEL", 249, SentOutcome(249)},
        {"SOUR:TEMP .5C", 5, SentOutcome(5)},
        {"SOUR:TEMP 24.95", 249, SentOutcome(249)},
        {"SOUR:TEMP -6553.5",
         -65535,
         SentOutcome(-200, -65535),
         {R"(-222,"Data out of range;clamped to -20.0")"}},
        {"SOUR:TEMP MAX", 1000, SentOutcome(1000)},
        {"SOUR:TEMP minimum", -200, SentOutcome(-200)},
        {"SOUR:TEMP 150",
         1500,
         SentOutcome(1000, 1500),
         {R"(-222,"Data out of range;clamped to 100.0")"}},
        {"SOUR:TEMP -30",
         -300,
         SentOutcome(-200, -300),
         {R"(-222,"Data out of range;clamped to -20.0")"}},
        {"SOUR:TEMP 25",
         250,
         RefusedOutcome(Refusal::NotRunning, "demo mode: there is no module to set"),
         {R"(-221,"Settings conflict;demo mode: there is no module to set")"}},
        {"SOUR:TEMP 25",
         250,
         RefusedOutcome(Refusal::Closing, "Kelvora is closing"),
         {R"(-200,"Execution error;Kelvora is closing")"}},
        {"SOUR:TEMP 25",
         250,
         DroppedOutcome("a later set point took its place"),
         {R"(-200,"Execution error;not sent: a later set point took its place")"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        model.SetPoints.clear();
        EXPECT_EQ(Send(row.line), Lines{});
        ASSERT_EQ(model.SetPoints.size(), 1u);
        EXPECT_EQ(model.SetPoints.front().Tenths, row.tenths);
        EXPECT_EQ(session->PendingOperations(), 1u);
        // Nothing is queued while the outcome is open, even for a value that will be clamped or
        // refused.
        EXPECT_EQ(Errors(), Lines{});
        Outcome(row.outcome);
        EXPECT_EQ(session->PendingOperations(), 0u);
        EXPECT_EQ(Errors(), row.errors);
    }

    // MIN and MAX need the limits.
    model.SetPoints.clear();
    // MAX cannot be turned into a number without the limits, so the command is refused before the
    // model is asked.
    model.Now.Limits.reset();
    EXPECT_EQ(Send("SOUR:TEMP MAX"), Lines{});
    EXPECT_TRUE(model.SetPoints.empty());
    EXPECT_EQ(Errors(),
              Lines{R"(-221,"Settings conflict;the module's limits have not been read")"});
    EXPECT_EQ(Ask("SOUR:TEMP:LIM?;:SOUR:TEMP? MIN"), "9.91E+37,9.91E+37;9.91E+37");
    // One entry for each of the two queries, although LIM? alone answered two values.
    EXPECT_EQ(Errors().size(), 2u);
}

// This range is the frame's, wider than the module's limits, so the session refuses such a value
// itself and does not leave it to be clamped. -6553.55 is refused although it is only half a tenth
// past the end.
TEST_F(Session, ASetPointBeyondWhatAFrameCarriesIsRefusedAtOnce) {
    const std::string range = "is out of range: a set point is from -6553.5 to 6553.5 \u00B0C";
    for (const char* value : {"6553.6", "-6553.55", "1e30", "+1E14 CEL"}) {
        SCOPED_TRACE(value);
        // The refusal is an execution error, so *OPC? is still carried out; it answers at once
        // because no operation was started.
        EXPECT_EQ(Ask(std::string("SOUR:TEMP ") + value + ";*OPC?"), "1");
        EXPECT_TRUE(model.SetPoints.empty());
        EXPECT_EQ(Errors(), Lines{R"(-224,"Illegal parameter value;')" + std::string(value) + "' " +
                                  range + "\""});
    }
}

// *OPC? holds the whole session, not only its message: later lines queue up behind it and are
// carried out in the order they came once the outcome is in.
TEST_F(Session, OpcQueryAnswersOnceTheOutcomeHasComeAndHoldsWhatFollows) {
    EXPECT_EQ(Send("SOUR:TEMP 24.9;*OPC?"), Lines{});
    EXPECT_TRUE(session->Held());
    // Lines that come meanwhile wait.
    EXPECT_EQ(Send("MEAS:TEMP?"), Lines{});
    EXPECT_EQ(Send("*IDN?"), Lines{});
    EXPECT_TRUE(session->Held());
    EXPECT_TRUE(output.Lines.empty());

    Outcome(SentOutcome(249));
    EXPECT_EQ(output.Lines, (Lines{"1", "21.5", Identity}));
    EXPECT_FALSE(session->Held());
    // Once only: told again, it changes nothing.
    Outcome(SentOutcome(249));
    EXPECT_EQ(output.Lines.size(), 3u);
    EXPECT_EQ(session->PendingOperations(), 0u);
    EXPECT_EQ(Send("SOUR:TEMP 25;*OPC?"), Lines{});
    EXPECT_TRUE(session->Held());
}

TEST_F(Session, WaiHoldsTheRestOfTheMessageUntilEveryOperationHasEnded) {
    // With nothing pending *WAI lets the message go straight on.
    EXPECT_EQ(Send("*WAI;*OPC?"), Lines{"1"});
    output.Lines.clear();

    EXPECT_EQ(Send("SOUR:TEMP 30"), Lines{});
    // Kept aside because Outcome reaches only the last set point, and this test ends the two in
    // reverse order.
    const RequestDone first = model.SetPoints.back().Done;
    // Queries after *WAI read the model when they are carried out.
    EXPECT_EQ(Send("SOUR:TEMP 31;*WAI;TEMP?;*OPC?"), Lines{});
    Outcome(SentOutcome(310));
    EXPECT_TRUE(output.Lines.empty()) << "the first set point is still under way";
    // Changed just before the release: the answer 31.0 shows that TEMP? was carried out
    // afterwards, not when its line arrived. It still resolves to SOUR:TEMP?, so *WAI in between
    // does not move the header path.
    model.Now.SetPointTenths = 310;
    first(SentOutcome(300));
    EXPECT_EQ(output.Lines, Lines{"31.0;1"});

    // The outcome's error is in the queue before *OPC? answers.
    output.Lines.clear();
    // The answer "1" and the clamping error come out on one line, so the error was already queued
    // when the held message went on.
    EXPECT_EQ(Send("SOUR:TEMP 150;*OPC?;:SYST:ERR?"), Lines{});
    Outcome(SentOutcome(1000, 1500));
    EXPECT_EQ(output.Lines, Lines{R"(1;-222,"Data out of range;clamped to 100.0")"});
}

// *OPC does not hold the session as *OPC? does; it sets bit 0 of the event status register, which
// reads as 1, when the last operation ends. With none pending that is at once.
TEST_F(Session, OpcSetsItsEventBitOnceOperationsHaveEnded) {
    EXPECT_EQ(Send("*OPC"), Lines{});
    EXPECT_EQ(Ask("*ESR?"), "1");
    // Reading the register cleared it.
    EXPECT_EQ(Ask("*ESR?"), "0");

    Send("SOUR:TEMP 30;*OPC");
    EXPECT_FALSE(session->Held());
    EXPECT_EQ(Ask("*ESR?"), "0");
    Outcome(SentOutcome(300));
    EXPECT_EQ(Ask("*ESR?"), "1");

    // *CLS and *RST forget a *OPC waiting.
    for (const char* forget : {"*CLS", "*RST"}) {
        SCOPED_TRACE(forget);
        // The set point itself is still pending here and ends normally below; only the wish to
        // hear of it is gone.
        Send(std::string("SOUR:TEMP 30;*OPC;") + forget);
        Outcome(SentOutcome(300));
        EXPECT_EQ(Ask("*ESR?"), "0");
    }
}

// Of 25 errors the first 19 stay as they were. The twentieth place goes to -350, which stands for
// all that did not fit, so a client can tell that entries were lost.
TEST_F(Session, TheErrorQueueHoldsTwentyAndOverflowsIntoItsLastEntry) {
    for (int i = 1; i <= 25; ++i)
        Send("FOO" + std::to_string(i));
    EXPECT_EQ(Ask("SYST:ERR:COUN?"), "20");
    Lines expected;
    // The oldest entry comes out first.
    for (int i = 1; i <= 19; ++i)
        expected.push_back(R"(-113,"Undefined header;FOO)" + std::to_string(i) + "\"");
    expected.push_back(R"(-350,"Queue overflow")");
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(Ask("SYST:ERR:COUN?"), "0");

    Send("FOO");
    Send("BAR");
    EXPECT_EQ(Send("*CLS"), Lines{});
    // *CLS empties the queue without any reading: the count is 0 and the next read says "No
    // error".
    EXPECT_EQ(Ask("SYST:ERR:COUN?;:SYST:ERR?"), R"(0;0,"No error")");
}

TEST_F(Session, TheEventStatusRegisterAndTheStatusByte) {
    // The kind of error picks the bit: command errors set 32, execution errors 16. In "both" the
    // execution error has to come first, since the command error ends the message; together they
    // make 48.
    struct Row {
        const char* name;
        std::string line;
        std::string esr;
    } const rows[] = {
        {"a command error sets CME", "FOO", "32"},
        {"an execution error sets EXE", "SOUR:TEMP abc", "16"},
        {"both", "SOUR:TEMP abc;FOO", "48"},
        {"no error sets nothing", "*IDN?", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Send("*CLS");
        Send(row.line);
        // The second *ESR? of the message shows that the first one cleared the register.
        EXPECT_EQ(Ask("*ESR?;*ESR?"), row.esr + ";0");
    }
    Send("*CLS");
    // These two come from outside the parser: a device-specific error sets 8 and a query error,
    // from the -400s, sets 4, which makes 12.
    session->PushError(MakeScpiError(scpi::DeviceSpecificError));
    session->PushError(MakeScpiError(-410));
    EXPECT_EQ(Ask("*ESR?"), "12");

    // EAV with an error queued, ESB through *ESE, MSS through *SRE, and MAV
    // while earlier responses of the message wait.
    Send("*CLS;*ESE 0;*SRE 0");
    EXPECT_EQ(Ask("*STB?"), "0");
    // 16 is MAV: the response of *IDN? is still waiting in the same message when *STB? is carried
    // out.
    EXPECT_EQ(Ask("*IDN?;*STB?"), Identity + ";16");
    Send("FOO");
    EXPECT_EQ(Ask("*STB?"), "4");
    Send("*ESE 32");
    // The command error's 32 is already in the event register, so enabling it raises ESB (32) at
    // once beside the queue's 4.
    EXPECT_EQ(Ask("*STB?"), "36");
    Send("*SRE 32");
    // Enabling ESB for service adds 64: 4 + 32 + 64 = 100.
    EXPECT_EQ(Ask("*STB?"), "100");
    // *STB? reads without clearing; *ESR? clears ESB; *CLS the rest.
    EXPECT_EQ(Ask("*STB?"), "100");
    // *ESR? clears the event, so ESB and the summary bit fall. What remains is 4 for the queued
    // error and 16 for the response 32 that waits ahead.
    EXPECT_EQ(Ask("*ESR?;*STB?"), "32;20");
    Send("*CLS");
    // *CLS clears events and queue but leaves both enable masks at 32.
    EXPECT_EQ(Ask("*STB?;*ESE?;*SRE?"), "0;32;32");
}

TEST_F(Session, OperationAndQuestionableFollowTheModelsConditions) {
    // Nothing is wrong at first: the set point last sent counts from the
    // session's start, so it is settling.
    EXPECT_EQ(Ask("STAT:OPER:COND?;EVEN?;EVEN?"), "2;2;0");
    EXPECT_EQ(Ask("STAT:QUES:COND?;EVEN?"), "0;0");

    // A program under way; the module lost; a high alarm.
    model.Place.Is = ProgramReport::Phase::Running;
    model.Now.Link = LinkState::NotResponding;
    model.Now.Alarms = Alarms({"HIGH1", "NOT_RESPONDING"});
    session->OnModelChanged();
    // 16386 is a program under way (16384) with settling (2). The event is 16384 alone, because
    // settling has not risen again since it was read.
    EXPECT_EQ(Ask("STAT:OPER:COND?;EVEN?"), "16386;16384");
    // 528 is the high alarm's 16 and the lost module's 512.
    EXPECT_EQ(Ask("STAT:QUES:COND?;EVEN?;EVEN?"), "528;528;0");

    // Events latch on rising conditions only; the enable masks choose what
    // reaches the status byte.
    model.Now.Link = LinkState::Running;
    session->OnModelChanged();
    // A condition that falls leaves no event: 512 is gone from the conditions and nothing new has
    // latched.
    EXPECT_EQ(Ask("STAT:QUES:COND?;EVEN?"), "16;0");
    model.Now.Link = LinkState::Disconnected;
    session->OnModelChanged();
    // Losing the link again has latched 512, but the masks are still 0, so the status byte does
    // not show it.
    EXPECT_EQ(Ask("*STB?"), "0");
    Send("STAT:QUES:ENAB 512;:STAT:OPER:ENAB 16384");
    // The event latched before its mask was set, and still counts: 8 is the questionable summary.
    EXPECT_EQ(Ask("*STB?"), "8");
    // The program's event was read above, so it needs a new rise. Pausing drops the condition and
    // waiting raises it again, which adds the operation summary: 128 + 8 = 136.
    model.Place.Is = ProgramReport::Phase::Paused;
    session->OnModelChanged();
    model.Place.Is = ProgramReport::Phase::Waiting;
    session->OnModelChanged();
    EXPECT_EQ(Ask("*STB?"), "136");
    Send("STAT:PRES");
    EXPECT_EQ(Ask("*STB?;:STAT:QUES:ENAB?;:STAT:OPER:ENAB?"), "0;0;0");
    // *CLS clears the events, not the conditions.
    Send("*CLS");
    EXPECT_EQ(Ask("STAT:QUES:EVEN?;COND?"), "0;528");
}

// Settled means that readings have stayed within the band around the set point last sent for the
// whole time. The readings carry their own times, so nothing here waits on a clock.
TEST_F(Session, SettledCountsThisSessionsToleranceOnReadings) {
    session->OnSetPointSent(25.0);
    EXPECT_EQ(Ask("SOUR:TEMP:SETT?;:STAT:OPER:COND?"), "0;2");
    Send("SOUR:TEMP:TOL 0.5,10");
    // 25.4 is within 0.5 of 25.0 and starts the run; 24.6 at 110 s, still in the band, completes
    // its 10 seconds.
    session->OnReadingTaken(Measured(25.4), 100s);
    EXPECT_EQ(Ask("SOUR:TEMP:SETT?"), "0");
    session->OnReadingTaken(Measured(24.6), 110s);
    EXPECT_EQ(Ask("SOUR:TEMP:SETT?;:STAT:OPER:COND?"), "1;0");

    // Losing the link ends the settled state and brings the settling condition back.
    session->OnLinkLost();
    EXPECT_EQ(Ask("SOUR:TEMP:SETT?;:STAT:OPER:COND?"), "0;2");

    // *RST goes back to the model's tolerance, which it follows.
    Send("*RST");
    EXPECT_EQ(Ask("SOUR:TEMP:TOL?"), "1,60");
    model.Default = {2.0, 30s};
    session->OnModelChanged();
    EXPECT_EQ(Ask("SOUR:TEMP:TOL?"), "2,30");
    // 23.0 lies exactly 2.0 from the set point, so the edge of the band counts as inside, and 200
    // s to 230 s is just the 30 seconds asked for.
    session->OnReadingTaken(Measured(23.0), 200s);
    session->OnReadingTaken(Measured(23.0), 230s);
    EXPECT_EQ(Ask("SOUR:TEMP:SETT?"), "1");
}

// Good readings at 100 s and 110 s would settle with a time of 10 s, but the breaker at 105 s
// starts the count anew. It then runs from 110 s: 119 s is one second short and 120 s is enough.
TEST_F(Session, AReadingThatMeasuredNothingBreaksTheRunWithinTheBand) {
    const struct Row {
        const char* name;
        // The second row's value is right on the set point, so only its not being fresh can break
        // the run.
        std::optional<Reading> breaker;
    } rows[] = {
        {"none", std::nullopt},
        {"the display's last text, not fresh", Measured(25.0, false)},
        {"an open sensor", ReadOpen()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Send("SOUR:TEMP:TOL 0.5,10");
        // Sending the set point again starts the settling over, so a row does not inherit the
        // settled state of the one before.
        session->OnSetPointSent(25.0);
        session->OnReadingTaken(Measured(25.0), 100s);
        session->OnReadingTaken(row.breaker, 105s);
        session->OnReadingTaken(Measured(25.0), 110s);
        EXPECT_EQ(Ask("SOUR:TEMP:SETT?"), "0");
        session->OnReadingTaken(Measured(25.0), 119s);
        EXPECT_EQ(Ask("SOUR:TEMP:SETT?"), "0");
        session->OnReadingTaken(Measured(25.0), 120s);
        EXPECT_EQ(Ask("SOUR:TEMP:SETT?"), "1");
    }
}

TEST_F(Session, ProgramCommandsAnswerNothingAndQueueTheirRefusals) {
    // The ';' inside the quotes belongs to the name and does not split the message. A name without
    // such characters needs no quotes.
    EXPECT_EQ(Send("PROG:RUN \"ramp; hold.json\";RUN heat.json"), Lines{});
    EXPECT_EQ(model.ProgramsRun, (Lines{"ramp; hold.json", "heat.json"}));
    // A session says whose it is: this one is the local socket's, one of a
    // network client's says so with each program it asks for.
    RecordingOutput networkOutput;
    InstrumentSession network(model, model.Now, networkOutput, ClientReach::Network);
    network.Feed("PROG:RUN heat.json");
    EXPECT_EQ(model.Reaches, (std::vector<ClientReach>{ClientReach::Local, ClientReach::Local,
                                                       ClientReach::Network}));
    model.RunRefusal = MakeScpiError(scpi::ExecutionError, "heat.json step 2: a rate of 0");
    model.Place = {ProgramReport::Phase::Running, 2, 4, 3540, std::nullopt};
    // The refused run is an execution error, so STAT? still answers. The last field is -1 because
    // the report has no value there.
    EXPECT_EQ(Send("PROG:RUN heat.json;STAT?"), Lines{"RUNNING,2,4,3540,-1"});
    EXPECT_EQ(Errors(), Lines{R"(-200,"Execution error;heat.json step 2: a rate of 0")"});

    EXPECT_EQ(Send("PROG:STOP"), Lines{});
    model.StopRefusal = MakeScpiError(scpi::ExecutionError, "Kelvora is closing");
    EXPECT_EQ(Send("PROG:STOP;*RST"), Lines{});
    // One stop from the first message and two from the second: the refused PROG:STOP lets the
    // message go on, and *RST stops a program still under way. Both refusals of that message are
    // queued.
    EXPECT_EQ(model.Stops, 3);
    EXPECT_EQ(Errors().size(), 2u);

    // *RST leaves an idle runner alone.
    model.Place = {};
    Send("*RST");
    EXPECT_EQ(model.Stops, 3);
    EXPECT_EQ(Errors(), Lines{});
}

// Two sessions share one model, so each row compares what a local and a network client hear of the
// same program. Only a name that is a path differs: the network client gets an empty string, while
// the step is told to both.
TEST_F(Session, ProgramNameAndStepSayWhatRunsAndATcpClientHearsNoPath) {
    RecordingOutput networkOutput;
    InstrumentSession network(model, model.Now, networkOutput, ClientReach::Network);
    const auto ask = [](InstrumentSession& asked, RecordingOutput& written) {
        written.Lines.clear();
        asked.Feed("PROG:NAME?;STEP?");
        // A wrong number of lines is returned as text, so the comparison fails with the count in
        // its message.
        return written.Lines.size() == 1 ? written.Lines.front()
                                         : "(" + std::to_string(written.Lines.size()) + " lines)";
    };
    const auto running = [](std::string name, ProgramReport::Kind kind, double target,
                            std::string text) {
        ProgramReport report{ProgramReport::Phase::Running, 2, 3, 60, 120};
        report.Name = std::move(name);
        report.StepKind = kind;
        report.StepTarget = target;
        report.StepText = std::move(text);
        return report;
    };
    const struct {
        const char* Name;
        ProgramReport Place;
        std::string Local;
        std::string Network;
    } rows[] = {
        {"idle", {}, R"("";NONE,9.91E+37,"")", R"("";NONE,9.91E+37,"")"},
        {"waiting for the module",
         [] {
             ProgramReport waiting;
             waiting.Is = ProgramReport::Phase::Waiting;
             waiting.Steps = 3;
             waiting.Name = "heat.json";
             return waiting;
         }(),
         R"("heat.json";NONE,9.91E+37,"")", R"("heat.json";NONE,9.91E+37,"")"},
        {"a path",
         running("/home/me/heat.json", ProgramReport::Kind::Ramp, 50.0,
                 "ramp to 50.0 °C at 1.0 °C/min"),
         R"("/home/me/heat.json";RAMP,50.0,"ramp to 50.0 °C at 1.0 °C/min")",
         R"("";RAMP,50.0,"ramp to 50.0 °C at 1.0 °C/min")"},
        {"a name with quotes",
         running("my \"best\".json", ProgramReport::Kind::Hold, -5.25, "hold for 10 min"),
         R"("my ""best"".json";HOLD,-5.3,"hold for 10 min")",
         R"("my ""best"".json";HOLD,-5.3,"hold for 10 min")"},
        {"a wait",
         running("w.json", ProgramReport::Kind::Wait, 20.0, "wait for channel 1 within ±0.5 °C"),
         R"("w.json";WAIT,20.0,"wait for channel 1 within ±0.5 °C")",
         R"("w.json";WAIT,20.0,"wait for channel 1 within ±0.5 °C")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        model.Place = row.Place;
        EXPECT_EQ(ask(*session, output), row.Local);
        EXPECT_EQ(ask(network, networkOutput), row.Network);
    }
    EXPECT_EQ(Errors(), Lines{});
}

// `bytes` as a definite-length block.
std::string Block(const std::string& bytes) {
    // For "{}" this gives "#12{}": one length digit, the length 2, then the bytes. The digit count
    // is itself a single digit, so it serves for lengths of up to nine digits.
    const std::string length = std::to_string(bytes.size());
    return "#" + std::to_string(length.size()) + length + bytes;
}

// A program is defined once for each session and kept there; PROG:RUN without a name then hands
// the model the text itself instead of a file to open.
TEST_F(Session, AProgramSentAsABlockIsCheckedAndProgRunAloneRunsIt) {
    // The LF and ";*RST" at the end would start a new line and a new unit in plain text. They must
    // reach the model unchanged, as part of the block.
    const std::string program = "{\"steps\": [{\"type\": \"hold\", \"minutes\": 1}]}\n;*RST";
    EXPECT_EQ(Send("PROG:RUN"), Lines{});
    EXPECT_EQ(Errors(), Lines{R"x(-109,"Missing parameter;PROG:RUN needs a program file, or a )x"
                              R"x(program sent before with PROG:DEF")x"});

    // Defined, then run as often as asked, under its name or the default one.
    EXPECT_EQ(Send("PROG:DEF " + Block(program) + ";:PROG:RUN;RUN;*IDN?"), Lines{Identity});
    EXPECT_EQ(Send("PROG:DEF " + Block(program) + ", 'ramp.json';:PROG:RUN"), Lines{});
    // The model checks a program once for each PROG:DEF, not again for each of the three runs.
    EXPECT_EQ(model.ProgramsChecked, (Lines{program, program}));
    ASSERT_EQ(model.Requests.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model.Requests[i].File, i < 2 ? "defined program" : "ramp.json");
        EXPECT_EQ(model.Requests[i].Text, program);
        EXPECT_EQ(model.Requests[i].From, ClientReach::Local);
    }
    // Another session has its own; a network client's says whose it is.
    RecordingOutput networkOutput;
    InstrumentSession network(model, model.Now, networkOutput, ClientReach::Network);
    // The first session's program is not this one's, so nothing reaches the model.
    network.Feed("PROG:RUN");
    EXPECT_EQ(model.Requests.size(), 3u);
    network.Feed("PROG:DEF " + Block(program) + ";RUN");
    ASSERT_EQ(model.Requests.size(), 4u);
    EXPECT_EQ(model.Requests.back().From, ClientReach::Network);
    EXPECT_EQ(model.Requests.back().Text, program);

    // A definition refused leaves none.
    model.CheckRefusal = MakeScpiError(scpi::IllegalParameterValue, "defined program: no steps");
    // The earlier "ramp.json" goes as well: the RUN behind the refused definition finds no
    // program, rather than running the old one.
    EXPECT_EQ(Send("PROG:DEF " + Block("{}") + ";RUN"), Lines{});
    EXPECT_EQ(Errors(), (Lines{R"x(-224,"Illegal parameter value;defined program: no steps")x",
                               R"x(-109,"Missing parameter;RUN needs a program file, or a )x"
                               R"x(program sent before with PROG:DEF")x"}));
    EXPECT_EQ(model.Requests.size(), 4u);
    // Otherwise the refusal would also meet the definitions in the rows below.
    model.CheckRefusal.reset();

    // The first row has a header of 65537 bytes with none behind it, which is the form the line
    // reader hands on after dropping a block that is too long. Where Responses is empty although
    // *TST? follows, a command error has ended the message.
    const struct {
        std::string Message;
        Lines Responses;
        std::string Error;
    } rows[] = {
        // Too long: the unit fails, the message goes on.
        {"PROG:DEF #565537;*TST?",
         {"0"},
         R"x(-223,"Too much data;a block of 65537 bytes; a program takes 65536 at most")x"},
        {"PROG:DEF 'heat.json';*TST?",
         {},
         R"x(-104,"Data type error;the program is a block: #<digits of length><length><bytes>")x"},
        {"PROG:DEF #11x,5", {}, R"x(-104,"Data type error;the program's name is a string")x"},
        {"PROG:DEF",
         {},
         R"x(-109,"Missing parameter;PROG:DEF needs a program file's text as a block )x"
         R"x((#<n><length><bytes>)")x"},
        // A block anywhere else is a command error.
        {"SOUR:TEMP #12ab;*TST?",
         {},
         R"x(-168,"Block data not allowed;SOUR:TEMP takes no block")x"},
        {"PROG:RUN #12ab", {}, R"x(-168,"Block data not allowed;PROG:RUN takes no block")x"},
        {"PROG:DEF #0{}",
         {},
         R"x(-161,"Invalid block data;#0, a block of indefinite length, is not taken: give its )x"
         R"x(length, #<digits of length><length><bytes>")x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Message);
        EXPECT_EQ(Send(row.Message), row.Responses);
        EXPECT_EQ(Errors(), Lines{row.Error});
    }
    // Still the four from before: none of the bad messages started a program.
    EXPECT_EQ(model.Requests.size(), 4u);
    EXPECT_TRUE(model.SetPoints.empty());
}

TEST_F(Session, WatchEndsTheExchange) {
    // SYST:WATCH drops what is left of its own message too, while the answer given before it still
    // goes out.
    EXPECT_EQ(Send("*IDN?;SYST:WATCH;*IDN?"), Lines{Identity});
    EXPECT_TRUE(output.Watching);
    EXPECT_TRUE(session->Watching());
    EXPECT_EQ(Send("*IDN?"), Lines{});
    // Input is no longer parsed as commands, so an unknown header gets no answer either.
    EXPECT_EQ(Send("FOO"), Lines{});
}

TEST_F(Session, ClientsKeepTheirOwnQueuesAndMayLeaveWithOperationsPending) {
    RecordingOutput otherOutput;
    InstrumentSession other(model, model.Now, otherOutput);
    // FOO is a command error and ends the message, so this set point is not asked for and the last
    // one in the model is the other session's.
    Send("FOO;SOUR:TEMP 30");
    other.Feed("SOUR:TEMP 31;*OPC?");
    const RequestDone others = model.SetPoints.back().Done;
    EXPECT_EQ(Errors().size(), 1u);
    // Held behind its own *OPC?, the other session answers this only after its outcome. The count
    // is then 0, because FOO went to the first session's queue.
    other.Feed("SYST:ERR:COUN?");
    EXPECT_TRUE(otherOutput.Lines.empty());

    // An outcome reaches only the session that asked.
    others(SentOutcome(310));
    EXPECT_EQ(otherOutput.Lines, (Lines{"1", "0"}));
    EXPECT_EQ(other.PendingOperations(), 0u);

    // A client that leaves while held: its session goes, the outcome finds
    // nobody.
    Send("SOUR:TEMP 32;*WAI;*IDN?");
    EXPECT_TRUE(session->Held());
    const RequestDone left = model.SetPoints.back().Done;
    const std::size_t written = output.Lines.size();
    // The model still has the callback of the session destroyed here. Calling it afterwards must
    // touch neither that session nor its output, nor reach the other client.
    session.reset();
    left(SentOutcome(320));
    EXPECT_EQ(output.Lines.size(), written);
    EXPECT_EQ(otherOutput.Lines, (Lines{"1", "0"}));
}

TEST_F(Session, MessagesWaitingWhileHeldAreBounded) {
    Send("SOUR:TEMP 30;*WAI");
    // Two messages more than may wait: the first 64 are answered after the release and the last
    // two are lost, each with an entry of its own.
    for (std::size_t i = 0; i < InstrumentSession::MaxWaitingMessages + 2; ++i)
        Send("*TST?");
    Outcome(SentOutcome(300));
    EXPECT_EQ(output.Lines.size(), InstrumentSession::MaxWaitingMessages);
    // The queue can be read only now, since SYST:ERR? would itself have waited while the session
    // was held.
    EXPECT_EQ(
        Errors(),
        Lines(
            2,
            R"(-363,"Input buffer overrun;more than 64 messages wait behind *WAI or *OPC?; this one is lost")"));
}

} // namespace
} // namespace kelvora
