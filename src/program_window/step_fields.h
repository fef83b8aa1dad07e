#pragma once

#include "program/program.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora {

// The fields a step may have in the editor, one column each.
enum class StepField { Target, Rate, Minutes, Channel, Band, Timeout };
inline constexpr int StepFieldCount = 6;

// The kinds of step in the order the editor offers them, and their names
// there ("ramp at rate", "ramp over time", "hold", "wait").
inline constexpr std::array<StepKind, 4> EditorStepKinds = {
    StepKind::RampAtRate, StepKind::RampOver, StepKind::Hold, StepKind::Wait};
QString EditorKindName(StepKind kind);

// Whether a kind of step has the field: a ramp at a rate its target and
// rate, a ramp over time its target and minutes, a hold its minutes, a wait
// its channel, band and time-out.
bool FieldApplies(StepKind kind, StepField field);
// Whether the step may leave the field empty (a wait without a time-out).
bool FieldOptional(StepKind kind, StepField field);

// What a field holds when a step takes it on; `target` is where the set
// point is before the step, when the steps above say.
QString DefaultFieldText(StepField field, std::optional<double> target);

// The module's limits for set points, once they are known.
using SetPointRange = std::optional<std::pair<double, double>>;

// A field that cannot be as it is, in the operator's words ("enter how many
// minutes to hold").
struct FieldProblem {
    StepField Field;
    QString Text;
};

struct CheckedStep {
    // The step, when every field of its kind is right.
    std::optional<ProgramStep> Step;
    std::vector<FieldProblem> Problems;
};

// Checks the texts of the fields of a step of `kind` (fields of other kinds
// are passed over): the same rules as a program file's, said for the field,
// and the module's limits for a target when they are known.
CheckedStep CheckStepFields(StepKind kind, const std::array<QString, StepFieldCount>& texts,
                            const SetPointRange& limits);

// The end's set point: the value, or what is wrong with it.
struct CheckedSetPoint {
    std::optional<double> Value;
    QString Problem;
};
CheckedSetPoint CheckEndSetPoint(const QString& text, const SetPointRange& limits);

// A number as the editor shows it: up to 12 significant digits, "." for
// the decimal point.
QString FieldNumber(double value);

} // namespace kelvora
