#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvora {

class ProgramRunner;

// The planned set point ahead of a program that runs or is paused, as the
// trends draw it (the trend window and the web page): corner points (time
// of day in ms, set point) from `nowMs` to the program's end, each wait
// taken as ending at once; none when no program is under way.
std::vector<std::pair<std::int64_t, double>> PlannedCurveFrom(const ProgramRunner& runner,
                                                              std::int64_t nowMs);

} // namespace kelvora
