#pragma once

#include "program/program.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora {

// Where a program stands: its step (Steps.size() once it has ended), the set
// point that step began from, and how long the step has run.
struct ProgramPosition {
    std::size_t Step = 0;
    double StepStart = 0.0;
    std::int64_t InStepMs = 0;
    bool operator==(const ProgramPosition&) const = default;
};

// How long a step lasts when it begins at `start`; none for a wait, which
// ends on a reading (or at its time-out).
std::optional<std::int64_t> StepDurationMs(const ProgramStep& step, double start);
// The step's set point `inStepMs` after it began at `start`.
double PlannedSetPoint(const ProgramStep& step, double start, std::int64_t inStepMs);
// The set point a step ends with.
double StepEndSetPoint(const ProgramStep& step, double start);

// The position `ms` later, through every step whose time runs out
// meanwhile. A wait stops it there unless its time-out passes.
ProgramPosition Advance(const Program& program, ProgramPosition position, std::int64_t ms);
// The next step from `position`'s, beginning where this one ends.
ProgramPosition NextStep(const Program& program, const ProgramPosition& position);

struct TimeLeft {
    // Left in the step; none for a wait without a time-out (for one with a
    // time-out, the most it can take).
    std::optional<std::int64_t> StepMs;
    // Left in the program, each wait counted as ending at once: the least
    // it can take.
    std::int64_t ProgramMs = 0;
    // A wait is still ahead or in progress, so the program may take longer.
    bool Waits = false;
};
TimeLeft Remaining(const Program& program, const ProgramPosition& position);

// The planned curve ahead: corner points (ms from now, set point) from now
// to the end, each wait taken as ending at once.
std::vector<std::pair<std::int64_t, double>> PlannedCurve(const Program& program,
                                                          const ProgramPosition& position);

} // namespace kelvora
