#pragma once

#include "run/run_snapshot.h"

#include <string>

namespace kelvora {

// What names the run beside its snapshot.
struct MetricsInfo {
    std::string Name;
    std::string Version;
};

// The run in Prometheus' text format (version 0.0.4): gauges of the
// temperatures, the set point and its limits, the link state (one-hot),
// open sensors, alarms, the program, and counters of readings, exchange
// failures and reconnects; kelvora_info carries the names. A channel without
// a fresh measurement has no temperature sample, and a value not known yet
// (limits, set point) none either.
std::string MetricsText(const RunSnapshot& run, const MetricsInfo& info);

// Prometheus' content type for it.
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

} // namespace kelvora
