// A set-point program file, the saved state of a running one, and the
// remembered set point, of any bytes.
//
// Input: the first byte chooses the reader (3 modulo 4: a remembered set
// point; else even: a program file, odd: a saved state); the rest is the
// file's text.
#include "controller/text_conversion.h"
#include "program/program_file.h"
#include "program/program_plan.h"
#include "program/program_state_file.h"
#include "program/set_point_memory_file.h"
#include "support/require.h"

#include <cmath>
#include <string>

namespace {

using namespace kelvora;
using namespace kelvora::fuzz;

const std::string FileName = "fuzz.json";

// Holds a program to the same limits whether it came from a program file or from inside a saved
// state.
void CheckProgram(const Program& program) {
    Require(!program.Steps.empty() && program.Steps.size() <= MaxProgramSteps,
            "a program has 1 to 1000 steps");
    for (const ProgramStep& step : program.Steps) {
        // Infinity would pass the later tests that a rate or a band is above 0, and a target has
        // no range test at all, so this check alone rules it out there.
        Require(std::isfinite(step.Target) && std::isfinite(step.RatePerMinute) &&
                    std::isfinite(step.Minutes) && std::isfinite(step.Band) &&
                    std::isfinite(step.TimeoutMinutes),
                "every number is finite");
        Require(step.Minutes >= 0 && step.Minutes <= MaxStepMinutes && step.TimeoutMinutes >= 0 &&
                    step.TimeoutMinutes <= MaxStepMinutes,
                "no negative or endless duration");
        if (step.Kind == StepKind::RampAtRate)
            Require(step.RatePerMinute > 0, "a ramp's rate is above 0");
        if (step.Kind == StepKind::Wait)
            Require((step.Channel == 1 || step.Channel == 2) && step.Band > 0,
                    "a wait watches channel 1 or 2 with a band above 0");
    }
    // What is written reads back as the same program.
    const ProgramReading again = ReadProgram(WriteProgram(program), FileName);
    Require(again.Read.has_value() && *again.Read == program, "the written program reads back",
            again.Error);

    // The plan stays within the program's set points and ends.
    ProgramPosition position{0, 20.0, 0};
    // Three years is 94,608,000,000 ms, more than 32 bits hold; the leading 1000LL makes the whole
    // product 64-bit.
    position = Advance(program, position, 1000LL * 60 * 60 * 24 * 365 * 3);
    // Where time alone does not end a step, NextStep ends it before the clock moves on again. The
    // guard allows MaxProgramSteps + 1 passes, so a plan that stops moving forward fails the check
    // below instead of looping forever.
    for (std::size_t guard = 0; position.Step < program.Steps.size() && guard <= MaxProgramSteps;
         ++guard)
        position = Advance(program, NextStep(program, position), 1000LL * 60 * 60 * 24 * 365 * 3);
    Require(position.Step == program.Steps.size(),
            "a program with its waits ended comes to its end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    if (data[0] % 4 == 3) {
        // What a restart may send: a set point a frame can carry, or a
        // sentence naming the file and nothing.
        std::string error;
        const std::optional<std::int64_t> tenths = ReadRememberedSetPoint(text, FileName, error);
        Require(tenths.has_value() == error.empty(), "a set point or a message", error);
        if (!tenths) {
            Require(error.rfind(FileName + ": ", 0) == 0, "the message names the file", error);
            return 0;
        }
        Require(*tenths >= -MostSetPointTenths && *tenths <= MostSetPointTenths,
                "within what a frame carries");
        std::string again;
        Require(ReadRememberedSetPoint(WriteRememberedSetPoint(*tenths, QDateTime()), FileName,
                                       again) == tenths,
                "the written set point reads back", again);
        return 0;
    }
    if (data[0] % 2 == 0) {
        const ProgramReading reading = ReadProgram(text, FileName);
        Require(reading.Read.has_value() == reading.Error.empty(),
                "a program or a message, never both or neither", reading.Error);
        if (reading.Read)
            CheckProgram(*reading.Read);
        else
            Require(reading.Error.rfind(FileName + ": ", 0) == 0, "the message names the file",
                    reading.Error);
        return 0;
    }
    std::string error;
    const std::optional<SavedProgram> saved = ReadSavedProgram(text, FileName, error);
    Require(saved.has_value() == error.empty(), "a saved program or a message", error);
    if (saved) {
        CheckProgram(saved->Steps);
        Require(saved->Position.Step <= saved->Steps.Steps.size() &&
                    std::isfinite(saved->Position.StepStart) && saved->Position.InStepMs >= 0,
                "the saved position is within the program");
        const ProgramPosition now = PositionAt(*saved, saved->SavedAt.addDays(3650));
        Require(now.Step <= saved->Steps.Steps.size(), "the position now is within the program");
    }
    return 0;
}
