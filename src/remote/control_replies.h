#pragma once

#include "controller/reading.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The first line of a watch stream, after SYSTem:WATCH.
inline constexpr char WatchHeader[] = "time_utc,channel1_C,channel2_C,setpoint_C";

// The model as a caption names it: the caption after the title and its
// blanks, without a trailing "."; empty when there is none.
std::string ModelFromCaption(std::string_view caption);

// "2026-12-14T09:30:05.814Z,21.5,19.8,20.0": an empty cell where the
// exchange measured nothing, OPEN for an open sensor.
std::string WatchLine(const QDateTime& utc, const std::optional<Reading>& channel1,
                      const std::optional<Reading>& channel2, std::optional<double> setPoint);

} // namespace kelvora
