#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The columns of a run's log, in the order they are written.
inline constexpr std::array<std::string_view, 6> LogColumns = {
    "time_utc", "elapsed_s", "channel1_C", "channel2_C", "setpoint_C", "event"};

// One line of a run's log: a reading exchange (no event) or an event.
struct LogRecord {
    // time_utc: milliseconds since 1970-01-01T00:00:00Z.
    std::int64_t TimeMs = 0;
    // elapsed_s: since the recording began, on the monotonic clock.
    std::uint64_t ElapsedMs = 0;
    // Empty cells: no second channel, an open sensor, nothing read, no set
    // point sent yet.
    std::optional<double> Channel1;
    std::optional<double> Channel2;
    // The set point last sent, on every line.
    std::optional<double> SetPoint;
    // Empty on a reading line, else a sentence (see log_events.h).
    std::string Event;

    bool operator==(const LogRecord&) const = default;
};

} // namespace kelvora
