// Recognising a request line: SCPI's short and long forms, parameters, and
// the standard error for each mistake.
#include "remote/protocol/control_command.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// Serves both tables: rows that are recognised fill in the command and leave the rest at its
// defaults, rows with a mistake leave the command empty and give code and text.
struct Row {
    std::string line;
    // The command, or the error code and text.
    std::optional<ControlCommand> command;
    int code = 0;
    std::string text = {};
};

// Channel 1 is the default because the parser gives 1 to commands without a channel as well, and
// the rows compare the whole command.
ControlCommand Is(CommandKind kind, int channel = 1, std::string value = {}) {
    return {kind, channel, std::move(value)};
}

TEST(ControlCommand, RecognisesEachCommandInEachForm) {
    using K = CommandKind;
    // Besides the long and short forms and either case, the rows fix what happens to a parameter:
    // blanks around it go, "02" is channel 2, a missing channel is 1, and quotes round a file name
    // are taken off while the blank inside stays.
    const Row rows[] = {
        {"*IDN?", Is(K::Identify)},
        {"*idn?", Is(K::Identify)},
        {"MEAS:TEMP? 1", Is(K::ReadTemperature, 1)},
        {"MEAS:TEMP? 2", Is(K::ReadTemperature, 2)},
        {"meas:temp?", Is(K::ReadTemperature, 1)},
        {"MEASure:TEMPerature? 2", Is(K::ReadTemperature, 2)},
        {":MEASURE:TEMPERATURE?\t02", Is(K::ReadTemperature, 2)},
        {"  MEAS:TEMP?  1  ", Is(K::ReadTemperature, 1)},
        {"SOUR:TEMP 25.0", Is(K::SetTemperature, 1, "25.0")},
        {"source:temperature \t -5 ", Is(K::SetTemperature, 1, "-5")},
        // The run reads the value; the parser passes it on as written.
        {"SOUR:TEMP 25,0 C", Is(K::SetTemperature, 1, "25,0 C")},
        {"SOUR:TEMP?", Is(K::SetPointQuery)},
        {"SOURCE:TEMP:LIMIT?", Is(K::LimitsQuery)},
        {"SOUR:TEMP:LIM?", Is(K::LimitsQuery)},
        {"STAT?", Is(K::StateQuery)},
        {"status?", Is(K::StateQuery)},
        {"SYST:ERR?", Is(K::NextError)},
        {"SYSTEM:ERROR:NEXT?", Is(K::NextError)},
        {"SYST:WATCH", Is(K::Watch)},
        {"PROG:RUN heat.json", Is(K::ProgramRun, 1, "heat.json")},
        {"program:run \"/tmp/a b.json\"", Is(K::ProgramRun, 1, "/tmp/a b.json")},
        {"PROG:STOP", Is(K::ProgramStop)},
        {"PROGRAM:STATUS?", Is(K::ProgramStatusQuery)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const ControlRequest request = ParseControlLine(row.line);
        // The message is streamed only when the expectation fails, so Error is not read while it
        // is empty.
        EXPECT_FALSE(request.Error) << request.Error->Text;
        EXPECT_EQ(request.Command, row.command);
    }
}

TEST(ControlCommand, EachMistakeGetsItsStandardError) {
    // A header that is not known is quoted without its parameter and cut after 40 characters, so
    // 60 X come back as 40 and "...". The line is not split at ';', which makes "STAT?;*IDN?" a
    // single unknown header. For a channel, digits alone give -222 when they name no channel, even
    // 20 digits that no int could hold; a sign, a point or letters give -224.
    const Row rows[] = {
        {"FOO", {}, -113, "Undefined header;FOO"},
        // Neither the short nor the long form.
        {"MEASU:TEMP?", {}, -113, "Undefined header;MEASU:TEMP?"},
        {"MEA:TEMP?", {}, -113, "Undefined header;MEA:TEMP?"},
        // A query written as a command, and the other way round.
        {"MEAS:TEMP 1", {}, -113, "Undefined header;MEAS:TEMP"},
        {"SYST:WATCH?", {}, -113, "Undefined header;SYST:WATCH?"},
        {"MEAS:TEMP??", {}, -113, "Undefined header;MEAS:TEMP??"},
        {"MEAS::TEMP?", {}, -113, "Undefined header;MEAS::TEMP?"},
        {"STAT?;*IDN?", {}, -113, "Undefined header;STAT?;*IDN?"},
        {std::string(60, 'X'), {}, -113, "Undefined header;" + std::string(40, 'X') + "..."},
        {"*IDN? now", {}, -108, "Parameter not allowed;*IDN? takes none"},
        {"SOUR:TEMP? 1", {}, -108, "Parameter not allowed;SOUR:TEMP? takes none"},
        {"MEAS:TEMP? 1,2", {}, -108, "Parameter not allowed;one channel at most"},
        {"SOUR:TEMP", {}, -109, "Missing parameter;SOUR:TEMP needs a value in degrees"},
        {"SOUR:TEMP   ", {}, -109, "Missing parameter;SOUR:TEMP needs a value in degrees"},
        {"PROG:RUN", {}, -109, "Missing parameter;PROG:RUN needs a program file"},
        {"PROG:RUN \"\"", {}, -109, "Missing parameter;PROG:RUN needs a program file"},
        {"PROG:STOP now", {}, -108, "Parameter not allowed;PROG:STOP takes none"},
        {"MEAS:TEMP? 3", {}, -222, "Data out of range;no channel 3 (1 or 2)"},
        {"MEAS:TEMP? 0", {}, -222, "Data out of range;no channel 0 (1 or 2)"},
        {"MEAS:TEMP? 99999999999999999999",
         {},
         -222,
         "Data out of range;no channel 99999999999999999999 (1 or 2)"},
        {"MEAS:TEMP? one",
         {},
         -224,
         "Illegal parameter value;channel 'one' is not a number (1 or 2)"},
        {"MEAS:TEMP? -1",
         {},
         -224,
         "Illegal parameter value;channel '-1' is not a number (1 or 2)"},
        {"MEAS:TEMP? 1.0",
         {},
         -224,
         "Illegal parameter value;channel '1.0' is not a number (1 or 2)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const ControlRequest request = ParseControlLine(row.line);
        EXPECT_FALSE(request.Command);
        // An assertion, not an expectation, because the two lines after it read through Error.
        ASSERT_TRUE(request.Error);
        EXPECT_EQ(request.Error->Code, row.code);
        EXPECT_EQ(request.Error->Text, row.text);
    }
}

// A blank line is neither a command nor a mistake, so a client that sends one gets no error for
// it. Spaces and TABs alone count as blank.
TEST(ControlCommand, ABlankLineAsksNothing) {
    EXPECT_TRUE(ParseControlLine("").Empty());
    EXPECT_TRUE(ParseControlLine(" \t ").Empty());
}

} // namespace
} // namespace kelvora
