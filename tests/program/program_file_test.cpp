// Program files: what is refused and why, and the round trip of what is not.
#include "program/program_file.h"
#include "program/program_plan.h"
#include "program/program_state_file.h"
#include "support/fifo_rescue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {
namespace {

struct Refused {
    const char* Text;
    const char* Message;
};

const Refused RefusedFiles[] = {
    {"", "p.json: not valid JSON: illegal value at byte 0"},
    {"{\"steps\": [", "p.json: not valid JSON: unterminated array at byte 11"},
    {"[1, 2]", "p.json: not a program: the JSON is not an object"},
    {"{}", "p.json: needs \"steps\", a list of steps"},
    {"{\"steps\": []}", "p.json: the program has no steps"},
    {"{\"steps\": [], \"stpes\": 1}", "p.json: unknown member \"stpes\""},
    {"{\"version\": 2, \"steps\": [{\"type\": \"hold\", \"minutes\": 1}]}",
     "p.json: version must be 1"},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": 1}, {\"type\": \"soak\"}]}",
     "p.json: step 2 (soak): unknown type \"soak\" (ramp, hold or wait)"},
    {"{\"steps\": [3]}", "p.json: step 1: is not an object"},
    {"{\"steps\": [{\"minutes\": 3}]}",
     "p.json: step 1: needs a \"type\": \"ramp\", \"hold\" or \"wait\""},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": -5}]}",
     "p.json: step 1 (hold): negative duration -5"},
    {"{\"steps\": [{\"type\": \"hold\"}]}", "p.json: step 1 (hold): needs \"minutes\" (duration)"},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": \"5\"}]}",
     "p.json: step 1 (hold): \"minutes\" must be a number"},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": 5, \"to\": 3}]}",
     "p.json: step 1 (hold): unknown member \"to\""},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50, \"rate\": -1}]}",
     "p.json: step 1 (ramp): negative rate -1"},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50, \"rate\": 0}]}",
     "p.json: step 1 (ramp): the rate must be above 0 °C/min"},
    // So slow that a ramp could outlast a step's longest (1e+06 minutes), or
    // its duration not be counted at all: the set point would jump at once.
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50, \"rate\": 1e-13}]}",
     "p.json: step 1 (ramp): rate 1e-13 is below 0.0012 °C/min: slower, a ramp could last "
     "longer than a step may (1e+06 minutes)"},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50, \"rate\": 0.00119}]}",
     "p.json: step 1 (ramp): rate 0.00119 is below 0.0012 °C/min: slower, a ramp could last "
     "longer than a step may (1e+06 minutes)"},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50, \"rate\": 5e-324}]}",
     "p.json: step 1 (ramp): rate 4.94066e-324 is below 0.0012 °C/min: slower, a ramp could "
     "last longer than a step may (1e+06 minutes)"},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50}]}",
     "p.json: step 1 (ramp): needs either \"rate\" (°C/min) or \"minutes\", not both or neither"},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 50, \"rate\": 1, \"minutes\": 3}]}",
     "p.json: step 1 (ramp): needs either \"rate\" (°C/min) or \"minutes\", not both or neither"},
    {"{\"steps\": [{\"type\": \"ramp\", \"to\": 5000, \"minutes\": 3}]}",
     "p.json: step 1 (ramp): target 5000 is outside -200 to 1000"},
    {"{\"steps\": [{\"type\": \"wait\", \"channel\": 3, \"band\": 1}]}",
     "p.json: step 1 (wait): channel 3 is outside 1 to 2"},
    {"{\"steps\": [{\"type\": \"wait\", \"channel\": 1.5, \"band\": 1}]}",
     "p.json: step 1 (wait): channel 1.5 is neither 1 nor 2"},
    {"{\"steps\": [{\"type\": \"wait\", \"band\": 0}]}",
     "p.json: step 1 (wait): the band must be above 0 °C"},
    {"{\"steps\": [{\"type\": \"wait\", \"band\": 1, \"timeout_minutes\": -1}]}",
     "p.json: step 1 (wait): negative time-out -1"},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": 1e300}]}",
     "p.json: step 1 (hold): duration 1e+300 is outside 0 to 1e+06"},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": 1}], \"end\": {\"action\": \"off\"}}",
     "p.json: end: the action must be \"keep\" or \"set\""},
    {"{\"steps\": [{\"type\": \"hold\", \"minutes\": 1}], \"end\": {\"action\": \"set\"}}",
     "p.json: end: needs \"to\" (set point)"},
};

TEST(ProgramFile, EveryFaultIsRefusedWithTheFileTheStepAndTheProblem) {
    for (const Refused& row : RefusedFiles) {
        SCOPED_TRACE(row.Text);
        const ProgramReading reading = ReadProgram(QByteArray(row.Text), "p.json");
        EXPECT_FALSE(reading.Read);
        EXPECT_EQ(reading.Error, row.Message);
    }
}

TEST(ProgramFile, OnlyARegularFileIsReadAndNothingWaitsForTheOthers) {
    // A program's name comes from the operator or from any client of the
    // control socket: a FIFO nobody writes to, a device or a pipe must
    // neither hold the event loop in open() nor be read forever.
    QTemporaryDir dir;
    const std::string fifo = dir.filePath(QStringLiteral("fifo.json")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Standard input from a pipe, as /proc names it (its writer has left, so
    // reading it would not wait).
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[1]);
    const std::string piped = "/proc/self/fd/" + std::to_string(pipe[0]);
    const QString large = dir.filePath(QStringLiteral("large.json"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(MaxProgramFileBytes + 1, ' '));
    }
    const struct {
        std::string Path;
        std::string Message;
    } rows[] = {
        {fifo, fifo + ": cannot be read: it is a FIFO (named pipe), not a regular file"},
        {piped, piped + ": cannot be read: it is a FIFO (named pipe), not a regular file"},
        {"/dev/zero", "/dev/zero: cannot be read: it is a character device, not a regular file"},
        {dir.path().toStdString(),
         dir.path().toStdString() + ": cannot be read: it is a folder, not a regular file"},
        {"/no/such.json", "/no/such.json: cannot be read: No such file or directory"},
        {large.toStdString(), large.toStdString() + ": too large for a program (over 1 MiB)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Path);
        const test::FifoRescue rescue(fifo, O_WRONLY);
        const ProgramReading reading = LoadProgramFile(QString::fromStdString(row.Path));
        EXPECT_FALSE(reading.Read);
        EXPECT_EQ(reading.Error, row.Message);
    }
    ::close(pipe[0]);
}

TEST(ProgramFile, TargetsOutsideTheModuleLimitsAreRefusedBeforeAnythingRuns) {
    Program program;
    program.Steps = {{StepKind::Hold, 0, 0, 1.0}, {StepKind::RampAtRate, 120.0, 1.0}};
    EXPECT_EQ(CheckProgramLimits(program, "p.json", -20.0, 100.0),
              "p.json: step 2 (ramp): target 120.0 °C is above the module's upper limit 100.0 °C");
    program.Steps[1].Target = 100.0;
    EXPECT_EQ(CheckProgramLimits(program, "p.json", -20.0, 100.0), "");
    program.End = EndAction::GoTo;
    program.EndSetPoint = -25.0;
    EXPECT_EQ(CheckProgramLimits(program, "p.json", -20.0, 100.0),
              "p.json: end: set point -25.0 °C is below the module's lower limit -20.0 °C");
}

TEST(ProgramFile, TheSlowestRateKeepsTheWidestRampWithinAStepsLongest) {
    const ProgramReading reading =
        ReadProgram(R"({"steps": [{"type": "ramp", "to": 1000, "rate": 0.0012}]})", "p.json");
    ASSERT_TRUE(reading.Read) << reading.Error;
    const auto duration = StepDurationMs(reading.Read->Steps[0], -200.0);
    ASSERT_TRUE(duration);
    EXPECT_GT(*duration, 0);
    EXPECT_LE(*duration, static_cast<std::int64_t>(MaxStepMinutes * 60000.0));
    // Halfway through, the set point is halfway.
    EXPECT_NEAR(PlannedSetPoint(reading.Read->Steps[0], -200.0, *duration / 2), 400.0, 1e-6);
}

TEST(ProgramFile, WhatIsWrittenReadsBackAsTheSameProgram) {
    Program program;
    program.Steps = {{StepKind::RampAtRate, 50.0, 1.5},
                     {StepKind::RampOver, -10.0, 0, 1.5},
                     {StepKind::Hold, 0, 0, 60.0},
                     {StepKind::Wait, 0, 0, 0, 2, 0.5, 30.0},
                     {StepKind::Wait, 0, 0, 0, 1, 0.2, 0.0}};
    program.End = EndAction::GoTo;
    program.EndSetPoint = 20.0;
    const ProgramReading reading = ReadProgram(WriteProgram(program), "p.json");
    ASSERT_TRUE(reading.Read) << reading.Error;
    EXPECT_EQ(*reading.Read, program);
}

TEST(ProgramFile, AProgramsNameIsAFileNameAndNothingElse) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view Name;
        bool Is;
    } rows[] = {
        {"heat.json", true},
        {".hidden.json", true},
        {"...", true},
        {"ramp; hold", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../heat.json", false},
        {"lab/heat.json", false},
        {"/etc/shadow", false},
        {"a\0b"sv, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Name));
        EXPECT_EQ(IsProgramName(row.Name), row.Is);
    }
    EXPECT_TRUE(IsProgramName(std::string(255, 'x')));
    EXPECT_FALSE(IsProgramName(std::string(256, 'x')));
}

} // namespace
} // namespace kelvora

namespace kelvora {
namespace {

// A saved state's position is read from outside as any file is: a step's
// start beyond any set point would make the step's time beyond any count of
// milliseconds.
TEST(SavedProgramState, APositionNoSetPointCanHaveIsRefused) {
    const std::string head =
        R"({"file": "heat.json", "program": {"steps": [{"type": "ramp", "to": 30, "rate": 5},)"
        R"( {"type": "hold", "minutes": 10}]}, "step": 0, "in_step_ms": 120000,)"
        R"( "paused": false, "saved_at": "2026-03-02T08:00:00.000Z", "step_start": )";
    struct Row {
        const char* StepStart;
        bool Read;
    };
    for (const Row& row : {Row{"20", true}, Row{"-6553.5", true}, Row{"6553.5", true},
                           Row{"6553.6", false}, Row{"3.17e82", false}, Row{"-1e300", false}}) {
        SCOPED_TRACE(row.StepStart);
        std::string error;
        const std::optional<SavedProgram> saved = ReadSavedProgram(
            QByteArray::fromStdString(head + row.StepStart + "}"), "program.json", error);
        EXPECT_EQ(saved.has_value(), row.Read) << error;
        if (!row.Read)
            EXPECT_EQ(error, "program.json: the saved position is unusable");
        else
            EXPECT_EQ(PositionAt(*saved, saved->SavedAt.addDays(3650)).Step, 2u);
    }
}

} // namespace
} // namespace kelvora
