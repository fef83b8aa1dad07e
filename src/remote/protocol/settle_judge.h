#pragma once

#include <chrono>
#include <optional>

namespace kelvora {

// A time on a monotonic clock, from any origin.
using MonotonicTime = std::chrono::milliseconds;

// When channel 1 counts as settled: within ±Band of the set point for Hold.
struct SettleCriteria {
    double Band = 1.0;
    std::chrono::milliseconds Hold{60'000};
    bool operator==(const SettleCriteria&) const = default;
};

// Judges whether channel 1 has settled at the set point last sent, counted
// on readings: settled from the reading that has stood within the band for
// Hold since the first of an unbroken run of readings within it. A reading
// outside the band, an open sensor or a missing reading breaks the run; a
// set point sent, a lost link or new criteria start it again.
class SettleJudge {
public:
    explicit SettleJudge(SettleCriteria criteria = {}) : m_criteria(criteria) {}

    const SettleCriteria& Criteria() const { return m_criteria; }
    // Criteria that differ start the count again.
    void SetCriteria(SettleCriteria criteria);

    // Every set point sent, whoever asked for it.
    void OnSetPoint(double celsius);
    // Each reading of channel 1: a temperature, or nothing for an open sensor
    // or a missing reading.
    void OnReading(std::optional<double> celsius, MonotonicTime at);
    void OnLinkLost();

    bool Settled() const { return m_settled; }
    // A set point has been sent and channel 1 has not settled at it.
    bool Settling() const { return m_setPoint.has_value() && !m_settled; }

private:
    void Restart();

    SettleCriteria m_criteria;
    std::optional<double> m_setPoint;
    std::optional<MonotonicTime> m_inBandSince;
    bool m_settled = false;
};

} // namespace kelvora
