// The ALARm settings against a fake model: each command hands the model the
// setting it names, with the value as written; each query answers the
// model's settings; a bad parameter is refused before the model hears of it,
// and the model's refusal reaches the queue as it gave it.
#include "remote/protocol/instrument_session.h"
#include "remote/support/session_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

using Lines = std::vector<std::string>;
using S = AlarmSetting;

// The rig's Send gives the lines a message was answered with, and its model notes each alarm
// change asked for in AlarmChanges.
class AlarmCommands : public test::SessionRig {
protected:
    // Reading an entry takes it off the queue, so a second call sees the next one. With no answer
    // the result is an empty string, which matches no expected entry.
    std::string NextError() {
        const Lines lines = Send("SYST:ERR?");
        return lines.empty() ? std::string() : lines.front();
    }
};

// Short and long headers, either case, and the optional THR and STAT endings must all lead to the
// same settings. ON or OFF given to a limit switches its alarm instead of setting a number:
// "ALAR:HIGH2 OFF" asks for HighOn on channel 2, not for High.
TEST_F(AlarmCommands, EachCommandHandsTheModelItsSettingAndValue) {
    struct Row {
        std::string line;
        AlarmSetting setting;
        // A header without a suffix means channel 1; settings that belong to no channel carry 0.
        int channel;
        // The value stays 0.0 for a switch and the flag false for a number. Both are compared in
        // each row, so a command must leave the member it does not use at its default.
        double value;
        bool on;
    } const rows[] = {
        {"ALAR:HIGH 40", S::High, 1, 40.0, false},
        {"ALARM:HIGH2:THRESHOLD 41.25 CEL", S::High, 2, 41.25, false},
        {"alar:high1:thr -5.5C", S::High, 1, -5.5, false},
        {"ALAR:HIGH2 OFF", S::HighOn, 2, 0.0, false},
        {"ALAR:HIGH:STAT ON", S::HighOn, 1, 0.0, true},
        {"ALAR:LOW2 5", S::Low, 2, 5.0, false},
        {"ALAR:LOW off", S::LowOn, 1, 0.0, false},
        {"ALAR:LOW2:STAT 1", S::LowOn, 2, 0.0, true},
        {"ALAR:OPEN2 0", S::OpenOn, 2, 0.0, false},
        {"ALAR:OPEN:STAT ON", S::OpenOn, 1, 0.0, true},
        {"ALAR:LINK ON", S::LinkLostOn, 0, 0.0, true},
        {"ALARM:LINK:STATE OFF", S::LinkLostOn, 0, 0.0, false},
        {"ALAR:NRES ON", S::NotRespondingOn, 0, 0.0, true},
        {"ALAR:REAC:STAT 1", S::ReachedOn, 0, 0.0, true},
        {"ALAR:REAC:BAND 0.5 C", S::ReachedBand, 0, 0.5, false},
        {"ALARM:REACHED:TIME 90", S::ReachedSeconds, 0, 90.0, false},
        {"ALAR:HYST 1.5", S::Hysteresis, 0, 1.5, false},
        // The values as written, whatever they are: the model checks them.
        {"ALAR:HIGH 2000", S::High, 1, 2000.0, false},
        {"ALAR:REAC:TIME 1.5", S::ReachedSeconds, 0, 1.5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Without this, front() below would still be the first row's change.
        model.AlarmChanges.clear();
        EXPECT_EQ(Send(row.line), Lines{});
        ASSERT_EQ(model.AlarmChanges.size(), 1u);
        const AlarmCommand& asked = model.AlarmChanges.front();
        EXPECT_EQ(asked.Setting, row.setting);
        EXPECT_EQ(asked.Channel, row.channel);
        // Exact comparison works because the rows' fractions, such as 41.25 and 0.5, have exact
        // binary forms.
        EXPECT_EQ(asked.Value, row.value);
        EXPECT_EQ(asked.On, row.on);
        EXPECT_EQ(NextError(), R"(0,"No error")");
    }
    // Too large for a double: handed on as infinite, for the model to refuse.
    model.AlarmChanges.clear();
    Send("ALAR:LOW 1e999");
    ASSERT_EQ(model.AlarmChanges.size(), 1u);
    EXPECT_TRUE(std::isinf(model.AlarmChanges.front().Value));
}

TEST_F(AlarmCommands, TheQueriesAnswerTheModelsSettingsAndThePathRuleHolds) {
    // The members run high on, high limit, low on, low limit, open on: channel 1 has its high
    // alarm on at 40.0 and its low alarm off at 5.0.
    model.AlarmSettings.Channels[0] = {true, 40.0, false, 5.0, true};
    model.AlarmSettings.Channels[1] = {false, 41.25, true, -12.0, false};
    model.AlarmSettings.Hysteresis = 0.5;
    model.AlarmSettings.ReachedOn = true;
    model.AlarmSettings.ReachedBand = 1.0;
    model.AlarmSettings.ReachedSeconds = 60;
    model.AlarmSettings.LinkLostOn = true;
    // After a header, the next one goes on at the same level: THR? behind :ALAR:HIGH2:STAT? is
    // ALAR:HIGH2:THR?, and TIME? behind REAC:BAND? is ALAR:REAC:TIME?. A leading colon goes back
    // to the root. Temperatures answer with one decimal, so 41.25 comes out as 41.3.
    struct Row {
        std::string line;
        std::string out;
    } const rows[] = {
        {"ALAR:HIGH?;LOW?;OPEN?;HIGH:STAT?;:ALAR:LOW:STAT?", "40.0;5.0;1;1;0"},
        {"ALAR:HIGH2?;:ALAR:HIGH2:STAT?;THR?;:ALAR:LOW2:STATE?;:ALAR:OPEN2:STAT?",
         "41.3;0;41.3;1;0"},
        {"ALAR:LOW2?", "-12.0"},
        {"ALAR:LINK?;NRES?;REAC?;REAC:BAND?;TIME?;:ALAR:HYST?", "1;0;1;1.0;60;0.5"},
        {"ALAR?", "NONE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Send(row.line), Lines{row.out});
        EXPECT_EQ(NextError(), R"(0,"No error")");
    }
    // A setting and its query in one message: the query reads what is in
    // force after the command.
    model.AlarmChanges.clear();
    // HIGH2? resolves to ALAR:HIGH2?, and as a query it must add no change of its own to the list.
    Send("ALAR:HIGH2 30;HIGH2?");
    EXPECT_EQ(model.AlarmChanges.size(), 1u);
}

TEST_F(AlarmCommands, ABadParameterIsRefusedBeforeTheModelHearsOfIt) {
    // The entries quote the header as the client wrote it. Those that end in a parenthesis and a
    // quote need the R"e( form, since a plain raw string would end there.
    struct Row {
        std::string line;
        std::string entry;
    } const rows[] = {
        {"ALAR:HIGH",
         R"(-109,"Missing parameter;ALAR:HIGH needs a temperature in Celsius or OFF")"},
        {"ALAR:LINK", R"(-109,"Missing parameter;ALAR:LINK needs ON, OFF, 1 or 0")"},
        {"ALAR:HIGH 40,41", R"(-108,"Parameter not allowed;ALAR:HIGH takes 1 at most")"},
        {"ALAR:HIGH? 1", R"(-108,"Parameter not allowed;ALAR:HIGH? takes none")"},
        {"ALAR:HIGH3 40", R"e(-114,"Header suffix out of range;ALAR:HIGH3 (channel 1 or 2)")e"},
        {"ALAR:LINK2 ON", R"(-113,"Undefined header;ALAR:LINK2")"},
        {"ALAR:HIGH \"40\"", R"(-104,"Data type error;the high limit is a number, not a string")"},
        {"ALAR:HIGH ON", R"(-224,"Illegal parameter value;'ON' is not a number or OFF")"},
        {"ALAR:LOW hot.json",
         R"(-224,"Illegal parameter value;'hot.json' is not a number or OFF")"},
        {"ALAR:HIGH 40 K", R"e(-131,"Invalid suffix;'K' (C or CEL)")e"},
        {"ALAR:REAC:TIME 60 S", R"(-138,"Suffix not allowed;'S' after the time")"},
        {"ALAR:OPEN 2", R"(-224,"Illegal parameter value;the state '2' is not ON, OFF, 1 or 0")"},
        {"ALAR:OPEN YES",
         R"(-224,"Illegal parameter value;the state 'YES' is not ON, OFF, 1 or 0")"},
        {"ALAR:OPEN 1 C", R"(-138,"Suffix not allowed;'C' after the state")"},
        {"ALAR:NRES 'ON'", R"(-104,"Data type error;the state is ON or OFF, not a string")"},
        {"ALAR:HYST MAX", R"(-224,"Illegal parameter value;the hysteresis 'MAX' is not a number")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(Send(row.line), Lines{});
        EXPECT_EQ(NextError(), row.entry);
        // A bad parameter leaves one entry, not a trail of them.
        EXPECT_EQ(NextError(), R"(0,"No error")");
    }
    // The list is not cleared between rows, so this one check covers them all.
    EXPECT_TRUE(model.AlarmChanges.empty());
}

TEST_F(AlarmCommands, TheModelsRefusalReachesTheQueueAndEndsOnlyItsUnit) {
    model.AlarmRefusal = MakeScpiError(scpi::SettingsConflict, "The high limit is too low.");
    // A refusal is an execution error, which ends its own unit only: the query after it still
    // answers, with the fake's low limit of 0.0.
    EXPECT_EQ(Send("ALAR:HIGH 3;:ALAR:LOW?"), Lines{"0.0"});
    EXPECT_EQ(NextError(), R"(-221,"Settings conflict;The high limit is too low.")");
    // An execution error sets EXE in the event status register.
    EXPECT_EQ(Send("*ESR?"), Lines{"16"});
}

TEST_F(AlarmCommands, TheReachedBandAndTimeAreTheToleranceOfASessionThatSetNone) {
    EXPECT_EQ(Send("SOUR:TEMP:TOL?"), Lines{"1,60"});
    // The model's default follows its alarm settings; the session reads it
    // again after the change.
    model.Default = SettleCriteria{0.5, std::chrono::seconds(30)};
    // The new default is in place before the command goes out, so a session that reads it again
    // afterwards answers 0.5,30 instead of the 1,60 above.
    Send("ALAR:REAC:BAND 0.5");
    EXPECT_EQ(Send("SOUR:TEMP:TOL?"), Lines{"0.5,30"});
}

} // namespace
} // namespace kelvora
