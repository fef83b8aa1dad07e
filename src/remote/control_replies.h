#pragma once

#include "controller/reading.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// The first line of a watch stream, the reply to SYST:WATCH.
inline constexpr char WatchHeader[] = "time_utc,channel1_C,channel2_C,setpoint_C";

// The model as *IDN? names it: the caption after the title and its blanks,
// without a trailing "."; commas (which separate *IDN? fields) and control
// characters become blanks. "0", as IEEE 488.2 has it, before there is one.
std::string ModelName(std::string_view caption);

// "Kelvora,<model>,<serial>,<version>".
std::string IdentityReply(std::string_view caption, std::string_view version);

// "23.7" (one decimal, "." in any locale) or "OPEN".
std::string ReadingText(const Reading& reading);

// The reply to ALARm?: the active alarms' tokens, "HIGH1,LINK_LOST", or
// "NONE".
std::string AlarmsReply(const std::vector<std::string>& tokens);

// "2026-12-14T09:30:05.814Z,21.5,19.8,20.0": an empty cell where there is
// no value, OPEN for an open sensor.
std::string WatchLine(const QDateTime& utc, const std::optional<Reading>& channel1,
                      const std::optional<Reading>& channel2, std::optional<double> setPoint);

} // namespace kelvora
