#pragma once

#include "run/run_snapshot.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// What names the run beside its snapshot.
struct MetricsInfo {
    std::string Name;
    std::string Version;
    bool operator==(const MetricsInfo&) const = default;
};

// What the metrics show of a run's snapshot, and nothing else: the text is
// made from these alone, so equal values give the same bytes.
struct MetricsValues {
    std::string Model;
    std::string Serial;
    LinkState Link = LinkState::Starting;
    int Channels = 0;
    // Channel 1 and 2, up to Channels: a fresh measurement, an open sensor.
    std::array<std::optional<double>, 2> Celsius;
    std::array<bool, 2> SensorOpen{};
    std::optional<std::int64_t> SetPointTenths;
    std::optional<std::int64_t> LowerLimitTenths;
    std::optional<std::int64_t> UpperLimitTenths;
    std::vector<std::string> ActiveAlarms;
    bool ProgramRunning = false;
    std::size_t ProgramStep = 0;
    std::uint64_t Readings = 0;
    std::uint64_t ExchangeFailures = 0;
    std::uint64_t Reconnects = 0;
    bool operator==(const MetricsValues&) const = default;
};

MetricsValues MetricsValuesOf(const RunSnapshot& run);

// The run in Prometheus' text format (version 0.0.4): gauges of the
// temperatures, the set point and its limits, the link state (one-hot),
// open sensors, alarms, the program, and counters of readings, exchange
// failures and reconnects; kelvora_info carries the names. A channel without
// a fresh measurement has no temperature sample, and a value not known yet
// (limits, set point) none either.
std::string MetricsText(const RunSnapshot& run, const MetricsInfo& info);
std::string MetricsText(const MetricsValues& run, const MetricsInfo& info);

// The text of the latest snapshot, made again only when what it shows has
// changed since the text was last asked for: a scrape of a run between two
// readings costs a comparison, not the text.
class MetricsCache {
public:
    const QByteArray& Text(const RunSnapshot& run, const MetricsInfo& info);

private:
    std::optional<MetricsValues> m_values;
    MetricsInfo m_info;
    QByteArray m_text;
};

// Prometheus' content type for it.
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

} // namespace kelvora
