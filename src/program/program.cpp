/*
 * Words a program's steps and its end for people, and gives each kind of step its JSON name.
 * DescribeStep() and DescribeEnd() build their texts from Fixed1() for temperatures and Duration()
 * for times. Both helpers round, so a text cannot be turned back into the exact step.
 */
#include "program/program.h"

#include <cstdio>

namespace kelvora {

namespace {

std::string Fixed1(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Duration(double minutes) {
    // Rounded to the nearest second: 1.5 minutes gives 90 and reads "1 min 30 s".
    const long long total = static_cast<long long>(minutes * 60.0 + 0.5);
    char text[48];
    // From an hour up the seconds are dropped: 3725 s reads "1 h 02 min".
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min", total / 3600, total % 3600 / 60);
    else if (total >= 60 && total % 60 != 0)
        std::snprintf(text, sizeof text, "%lld min %02lld s", total / 60, total % 60);
    else if (total >= 60)
        std::snprintf(text, sizeof text, "%lld min", total / 60);
    else
        std::snprintf(text, sizeof text, "%lld s", total);
    return text;
}

} // namespace

const char* StepKindName(StepKind kind) {
    switch (kind) {
    // Both ramps share one name; in the file the member "rate" or "minutes" tells them apart.
    case StepKind::RampAtRate:
    case StepKind::RampOver:
        return "ramp";
    case StepKind::Hold:
        return "hold";
    case StepKind::Wait:
        return "wait";
    }
    return "step";
}

std::string DescribeStep(const ProgramStep& step) {
    switch (step.Kind) {
    case StepKind::RampAtRate:
        return "ramp to " + Fixed1(step.Target) + " °C at " + Fixed1(step.RatePerMinute) +
               " °C/min";
    case StepKind::RampOver:
        return "ramp to " + Fixed1(step.Target) + " °C over " + Duration(step.Minutes);
    case StepKind::Hold:
        return "hold for " + Duration(step.Minutes);
    case StepKind::Wait: {
        std::string text = "wait for channel " + std::to_string(step.Channel) + " within ±" +
                           Fixed1(step.Band) + " °C";
        // A time-out of 0 means the wait has none.
        if (step.TimeoutMinutes > 0)
            text += " (at most " + Duration(step.TimeoutMinutes) + ")";
        return text;
    }
    }
    return {};
}

std::string DescribeEnd(const Program& program) {
    if (program.End == EndAction::GoTo)
        return "go to " + Fixed1(program.EndSetPoint) + " °C";
    return "keep the last set point";
}

} // namespace kelvora
