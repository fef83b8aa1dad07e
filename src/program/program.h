#pragma once

#include <string>
#include <vector>

namespace kelvora {

// One step of a set-point program.
enum class StepKind {
    // To Target at RatePerMinute degrees a minute.
    RampAtRate,
    // To Target in Minutes.
    RampOver,
    // The set point stays for Minutes.
    Hold,
    // The set point stays until channel Channel reads within ±Band of it;
    // with a TimeoutMinutes above 0 the program goes on after that long anyway.
    Wait,
};

struct ProgramStep {
    StepKind Kind = StepKind::Hold;
    double Target = 0.0;
    double RatePerMinute = 0.0;
    // Minutes as the file gives them, so that a file reads back exactly.
    double Minutes = 0.0;
    int Channel = 1;
    double Band = 0.0;
    double TimeoutMinutes = 0.0;
    bool operator==(const ProgramStep&) const = default;
};

// What happens when the last step has ended.
enum class EndAction {
    // The set point the program reached stays.
    KeepLast,
    // EndSetPoint goes out.
    GoTo,
};

struct Program {
    std::vector<ProgramStep> Steps;
    EndAction End = EndAction::KeepLast;
    double EndSetPoint = 0.0;
    bool operator==(const Program&) const = default;
};

// The JSON name of a step's kind ("ramp", "hold", "wait"), and a step or an
// end in a few words for the operator ("ramp to 50.0 °C at 1.0 °C/min").
const char* StepKindName(StepKind kind);
std::string DescribeStep(const ProgramStep& step);
std::string DescribeEnd(const Program& program);

} // namespace kelvora
