/*
 * Turns the runner's points, timed from now, into points on the clock: with nowMs 1000, a point
 * 500 ahead lands at 1500.
 */
#include "program/planned_curve.h"

#include "program/program_runner.h"

namespace kelvora {

std::vector<std::pair<std::int64_t, double>> PlannedCurveFrom(const ProgramRunner& runner,
                                                              std::int64_t nowMs) {
    std::vector<std::pair<std::int64_t, double>> plan;
    for (const auto& [ahead, celsius] : runner.CurveAhead())
        plan.emplace_back(nowMs + ahead, celsius);
    return plan;
}

} // namespace kelvora
