// The program's set point as a function of time: pure arithmetic.
#include "program/program_plan.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

// A rate ramp's length depends on where it begins: from 20 to 50 °C at 1.5 °C/min is 30 / 1.5 = 20
// minutes, or 1200000 ms, and 0 when it begins at its target. The rate must be above 0, which
// ReadStep() sees to for programs from a file.
std::optional<std::int64_t> StepDurationMs(const ProgramStep& step, double start) {
    switch (step.Kind) {
    case StepKind::RampAtRate:
        return std::llround(std::fabs(step.Target - start) / step.RatePerMinute * 60000.0);
    case StepKind::RampOver:
    case StepKind::Hold:
        return std::llround(step.Minutes * 60000.0);
    case StepKind::Wait:
        break;
    }
    return std::nullopt;
}

// A wait, too, ends with the set point it began with, whatever reading ended it.
double StepEndSetPoint(const ProgramStep& step, double start) {
    if (step.Kind == StepKind::RampAtRate || step.Kind == StepKind::RampOver)
        return step.Target;
    return start;
}

double PlannedSetPoint(const ProgramStep& step, double start, std::int64_t inStepMs) {
    if (step.Kind != StepKind::RampAtRate && step.Kind != StepKind::RampOver)
        return start;
    // Ramps have a duration in every case, so the optional holds a value here.
    const std::int64_t duration = *StepDurationMs(step, start);
    // Also keeps a ramp of 0 ms from dividing by zero below.
    if (duration <= 0 || inStepMs >= duration)
        return step.Target;
    // A time before the step counts as its start. From 20 to 50 °C in 1200000 ms, 300000 ms in is
    // a share of 0.25 and gives 27.5 °C.
    const double share =
        static_cast<double>(std::max<std::int64_t>(inStepMs, 0)) / static_cast<double>(duration);
    return start + (step.Target - start) * share;
}

// An ended position is handed back unchanged, so its StepStart goes on holding the set point the
// last step ended with.
ProgramPosition NextStep(const Program& program, const ProgramPosition& position) {
    if (position.Step >= program.Steps.size())
        return position;
    return {position.Step + 1, StepEndSetPoint(program.Steps[position.Step], position.StepStart),
            0};
}

ProgramPosition Advance(const Program& program, ProgramPosition position, std::int64_t ms) {
    position.InStepMs += ms;
    while (position.Step < program.Steps.size()) {
        const ProgramStep& step = program.Steps[position.Step];
        std::optional<std::int64_t> duration = StepDurationMs(step, position.StepStart);
        // A wait with a time-out is taken to last all of it, as no readings are known here.
        if (!duration && step.TimeoutMinutes > 0)
            duration = std::llround(step.TimeoutMinutes * 60000.0);
        if (!duration || position.InStepMs < *duration)
            break;
        // What runs over belongs to the next step: 50 s into a hold of 60 s, 30 s more give 80 s,
        // so the next step starts with 20 s behind it.
        const std::int64_t over = position.InStepMs - *duration;
        position = NextStep(program, position);
        position.InStepMs = over;
    }
    if (position.Step >= program.Steps.size())
        position.InStepMs = 0;
    return position;
}

TimeLeft Remaining(const Program& program, const ProgramPosition& position) {
    TimeLeft left;
    // Carried from step to step, because the length of a rate ramp further on depends on the set
    // point it will begin from.
    double start = position.StepStart;
    for (std::size_t i = position.Step; i < program.Steps.size(); ++i) {
        const ProgramStep& step = program.Steps[i];
        const std::int64_t spent = i == position.Step ? position.InStepMs : 0;
        const std::optional<std::int64_t> duration = StepDurationMs(step, start);
        std::optional<std::int64_t> stepLeft;
        if (duration) {
            stepLeft = std::max<std::int64_t>(*duration - spent, 0);
            left.ProgramMs += *stepLeft;
        } else {
            // ProgramMs gets nothing for a wait, even one with a time-out; the time-out shows in
            // StepMs alone, and there only for the current step.
            left.Waits = true;
            if (step.TimeoutMinutes > 0)
                stepLeft =
                    std::max<std::int64_t>(std::llround(step.TimeoutMinutes * 60000.0) - spent, 0);
        }
        if (i == position.Step)
            left.StepMs = stepLeft;
        start = StepEndSetPoint(step, start);
    }
    return left;
}

std::vector<std::pair<std::int64_t, double>> PlannedCurve(const Program& program,
                                                          const ProgramPosition& position) {
    std::vector<std::pair<std::int64_t, double>> points;
    if (position.Step >= program.Steps.size())
        return points;
    const ProgramStep& current = program.Steps[position.Step];
    // The curve begins at the set point of this moment, part-way up a ramp if need be, and not at
    // the step's start.
    points.emplace_back(0, PlannedSetPoint(current, position.StepStart, position.InStepMs));
    std::int64_t at = 0;
    double start = position.StepStart;
    for (std::size_t i = position.Step; i < program.Steps.size(); ++i) {
        const ProgramStep& step = program.Steps[i];
        const std::int64_t spent = i == position.Step ? position.InStepMs : 0;
        const std::optional<std::int64_t> duration = StepDurationMs(step, start);
        if (duration)
            at += std::max<std::int64_t>(*duration - spent, 0);
        start = StepEndSetPoint(step, start);
        // Drops a point equal to the last one, as a wait would add. A hold has a new time and a
        // ramp over 0 minutes a new set point, so both keep their corner.
        if (points.back() != std::pair<std::int64_t, double>(at, start))
            points.emplace_back(at, start);
    }
    return points;
}

} // namespace kelvora
