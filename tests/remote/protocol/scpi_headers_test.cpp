// Headers in the command tree: short and long forms in any case, optional
// keywords, numeric suffixes, and SCPI's path rule across a message's units.
#include "remote/protocol/scpi_headers.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using C = ScpiCommand;

// What each unit of a message resolves to: a command with its suffix, or an
// error code (then the message stops there).
struct Found {
    // Empty exactly when the unit failed, and then code holds the reason.
    std::optional<C> command;
    // 0 means no suffix was written, so MEAS:TEMP? gives 0 and stays distinct from MEAS:TEMP1?,
    // which gives 1.
    unsigned suffix = 0;
    int code = 0;
    // EXPECT_EQ on vectors of Found needs this, and it compares the command, suffix and code
    // together.
    bool operator==(const Found&) const = default;
};

Found Is(C command, unsigned suffix = 0) {
    return {command, suffix, 0};
}

Found Error(int code) {
    return {std::nullopt, 0, code};
}

// Runs a line through the same three steps for each unit: split, parse, look up. The units are
// string views, so the line has to stay alive until the loop ends.
std::vector<Found> Resolve(const std::string& line) {
    std::vector<Found> found;
    // One path serves the whole message because Find remembers the level reached. With a new path
    // for each unit, TEMP? after SOUR:TEMP 25 would be looked up at the root and not be found.
    ScpiHeaderPath path;
    for (const std::string_view text : SplitProgramMessage(line)) {
        const ScpiUnitParse parse = ParseProgramUnit(text);
        // A unit that does not parse has no header to look up, so the path is left untouched and
        // the parser's own code is recorded.
        if (!parse.Unit) {
            found.push_back(Error(parse.Error->Code));
            break;
        }
        const ScpiHeaderLookup lookup = path.Find(*parse.Unit);
        // The failed lookup still adds its entry before the loop ends, so the result shows how far
        // the message got as well as why it stopped.
        if (!lookup.Header) {
            found.push_back(Error(lookup.Error->Code));
            break;
        }
        found.push_back(Is(lookup.Header->Command, lookup.Header->Suffix));
    }
    return found;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Found& found, std::ostream* out) {
    if (found.command)
        *out << "command " << static_cast<int>(*found.command) << " suffix " << found.suffix;
    else
        *out << "error " << found.code;
}

// The question mark takes part in the match, so *IDN without it and *RST? with it are both
// undefined. Abbreviations between the two forms are refused: SOURC is neither SOUR nor SOURCE. A
// suffix on a keyword that takes none gives -113, while one out of range on TEMP gives -114.
// Leading zeros are accepted, so TEMP02 is channel 2, and the twenty-digit suffix must be refused
// rather than wrap round to a valid channel.
TEST(ScpiHeaders, EachKeywordInItsShortOrLongFormInAnyCase) {
    struct Row {
        std::string line;
        Found found;
    } const rows[] = {
        {"*IDN?", Is(C::Identify)},
        {"*idn?", Is(C::Identify)},
        {"*OPC", Is(C::OperationComplete)},
        {"*opc?", Is(C::OperationQuery)},
        {"SOUR:TEMP 1", Is(C::SetPoint)},
        {"source:temperature 1", Is(C::SetPoint)},
        {"SoUrCe:TeMp 1", Is(C::SetPoint)},
        {":SOURCE:TEMP?", Is(C::SetPointQuery)},
        {"SOUR:TEMP:LIM?", Is(C::LimitsQuery)},
        {"SOUR:TEMP:TOLERANCE 1", Is(C::Tolerance)},
        {"sour:temp:sett?", Is(C::SettledQuery)},
        {"SOUR:TEMP:SETTLED?", Is(C::SettledQuery)},
        {"MEAS:TEMP?", Is(C::Measure)},
        {"MEASURE:SCALAR:TEMPERATURE?", Is(C::Measure)},
        {"MEAS:SCAL:TEMP2?", Is(C::Measure, 2)},
        {"meas:temp1?", Is(C::Measure, 1)},
        {"MEAS:TEMPERATURE02?", Is(C::Measure, 2)},
        {"SYST:ERR?", Is(C::NextError)},
        {"SYSTEM:ERROR:NEXT?", Is(C::NextError)},
        {"SYST:ERR:COUN?", Is(C::ErrorCount)},
        {"SYST:VERS?", Is(C::Version)},
        {"SYST:WATCH", Is(C::Watch)},
        {"STAT?", Is(C::LinkState)},
        {"STATUS:OPERATION?", Is(C::OperationEvent)},
        {"STAT:OPER:EVEN?", Is(C::OperationEvent)},
        {"STAT:OPER:COND?", Is(C::OperationCondition)},
        {"STAT:OPER:ENAB 1", Is(C::OperationEnable)},
        {"STAT:OPER:ENABLE?", Is(C::OperationEnableQuery)},
        {"STAT:QUES?", Is(C::QuestionableEvent)},
        {"STATUS:QUESTIONABLE:EVENT?", Is(C::QuestionableEvent)},
        {"STAT:QUES:CONDITION?", Is(C::QuestionableCondition)},
        {"STAT:PRES", Is(C::Preset)},
        {"ALARM?", Is(C::AlarmQuery)},
        {"PROG:RUN a", Is(C::ProgramRun)},
        {"PROGRAM:STOP", Is(C::ProgramStop)},
        {"PROG:STAT?", Is(C::ProgramStatusQuery)},
        // Neither form, or the wrong kind.
        {"SOURC:TEMP 1", Error(-113)},
        {"SOU:TEMP 1", Error(-113)},
        {"MEAS:TEMP", Error(-113)},
        {"SYST:WATCH?", Error(-113)},
        {"*IDN", Error(-113)},
        {"*RST?", Error(-113)},
        {"*XYZ", Error(-113)},
        {"SOUR2:TEMP 1", Error(-113)},
        {"MEAS2:TEMP?", Error(-113)},
        {"MEAS:TEMP:SCAL?", Error(-113)},
        {"MEAS:TEMP3?", Error(-114)},
        {"MEAS:TEMP0?", Error(-114)},
        {"MEAS:TEMP99999999999999999999?", Error(-114)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Each line holds a single unit, so exactly one result is expected, whether a command or
        // an error.
        EXPECT_EQ(Resolve(row.line), std::vector<Found>{row.found});
    }
}

// The level is the written header without its last keyword. After SOUR:TEMP:TOL 1 it is SOUR:TEMP,
// so SETT? is looked up as SOUR:TEMP:SETT?. After MEAS:TEMP? it is MEAS, so SCAL:TEMP2? becomes
// MEAS:SCAL:TEMP2?. By the same rule STAT? after SOUR:TEMP 25 means SOUR:STAT?, which does not
// exist.
TEST(ScpiHeaders, AHeaderAfterASemicolonGoesOnAtThePreviousLevel) {
    struct Row {
        std::string line;
        std::vector<Found> found;
    } const rows[] = {
        {"SOUR:TEMP 25;TEMP?", {Is(C::SetPoint), Is(C::SetPointQuery)}},
        {"SOUR:TEMP:TOL 1;SETT?;LIM?", {Is(C::Tolerance), Is(C::SettledQuery), Is(C::LimitsQuery)}},
        {"MEAS:TEMP?;TEMP2?", {Is(C::Measure), Is(C::Measure, 2)}},
        {"MEAS:TEMP?;SCAL:TEMP2?", {Is(C::Measure), Is(C::Measure, 2)}},
        {"STAT:OPER?;QUES?", {Is(C::OperationEvent), Is(C::QuestionableEvent)}},
        {"STAT:OPER:ENAB 2;ENAB?", {Is(C::OperationEnable), Is(C::OperationEnableQuery)}},
        {"SYST:ERR?;ERR:COUN?", {Is(C::NextError), Is(C::ErrorCount)}},
        // A leading ":" starts at the root again.
        {"MEAS:TEMP?;:SOUR:TEMP?", {Is(C::Measure), Is(C::SetPointQuery)}},
        {"SOUR:TEMP 25;:STAT?", {Is(C::SetPoint), Is(C::LinkState)}},
        // Common commands neither use nor change the level.
        {"SOUR:TEMP 25;*OPC?;TEMP?",
         {Is(C::SetPoint), Is(C::OperationQuery), Is(C::SetPointQuery)}},
        {"*CLS;SOUR:TEMP?", {Is(C::Clear), Is(C::SetPointQuery)}},
        // Without ":" the level stays, so the root's headers are not found.
        {"MEAS:TEMP?;SOUR:TEMP?", {Is(C::Measure), Error(-113)}},
        {"SOUR:TEMP 25;STAT?", {Is(C::SetPoint), Error(-113)}},
        // The level comes from the header as written, not from the optional
        // keywords left out: SYST:ERR? leaves SYST.
        {"SYST:ERR?;COUN?", {Is(C::NextError), Error(-113)}},
        // A failed header stops the message.
        {"FOO;*IDN?", {Error(-113)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Comparing whole vectors also checks the length, so FOO;*IDN? passes only if nothing is
        // resolved after the failure.
        EXPECT_EQ(Resolve(row.line), row.found);
    }
}

// The text gives the header as it was looked up from the root, with the current level put in
// front: SOUR:TEMP? at level MEAS is reported as MEAS:SOUR:TEMP?. A hint follows when the header
// exists only in the other form, when a level was in force, or when the suffix is out of range. A
// plain unknown header such as FOO gets no hint.
TEST(ScpiHeaders, AnUndefinedHeaderSaysWhatWasLookedFor) {
    struct Row {
        std::string line;
        std::string text;
    } const rows[] = {
        {"FOO", "Undefined header;FOO"},
        {"SOUR:TEMP:LIM", "Undefined header;SOUR:TEMP:LIM (a query only)"},
        {"SYST:WATCH?", "Undefined header;SYST:WATCH? (a command, without '?')"},
        {"*RST?", "Undefined header;*RST? (a command, without '?')"},
        {"MEAS:TEMP?;SOUR:TEMP?",
         "Undefined header;MEAS:SOUR:TEMP? (after ';' a header goes on at MEAS:, a leading ':' "
         "starts at the root)"},
        {"MEAS:TEMP5?", "Header suffix out of range;MEAS:TEMP5? (channel 1 or 2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // A new path for each row starts it at the root, so no level carries over from the row
        // before.
        ScpiHeaderPath path;
        std::optional<ScpiError> error;
        for (const std::string_view text : SplitProgramMessage(row.line)) {
            // The rows must be valid syntax, because Unit is read here without a check. Only
            // lookup errors are under test.
            error = path.Find(*ParseProgramUnit(text).Unit).Error;
            // Stopping here keeps the first error, which a later unit's result would otherwise
            // overwrite.
            if (error)
                break;
        }
        // This has to be an ASSERT, since the next line reads through the optional. A failure ends
        // the whole test, and the remaining rows are not run.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Text, row.text);
    }
}

} // namespace
} // namespace kelvora
