#pragma once

#include "controller/reading.h"
#include "run/run_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// A channel's last reading and when it was taken.
struct TimedReading {
    Reading Value;
    // When the exchange that showed it ended: the time of day and the tick.
    std::int64_t UtcMs = 0;
    std::uint32_t Tick = 0;
};

// The module's set-point limits, as the module reported them.
struct SetPointLimits {
    std::int64_t MinimumTenths = 0;
    std::int64_t MaximumTenths = 0;
    double Minimum() const { return static_cast<double>(MinimumTenths) / 10.0; }
    double Maximum() const { return static_cast<double>(MaximumTenths) / 10.0; }
};

// Where a set-point program is, as the program runner tells the run.
struct ProgramPlace {
    enum class Phase { Idle, Armed, Running, Paused };
    Phase State = Phase::Idle;
    std::string FileName;
    // 1-based; 0 when idle.
    std::size_t Step = 0;
    std::size_t Steps = 0;
    std::string StepText;
    // Time left in the step and in the whole program; -1 when it cannot be
    // known (a wait for a temperature).
    std::int64_t StepLeftMs = -1;
    std::int64_t ProgramLeftMs = -1;
    bool operator==(const ProgramPlace&) const = default;
};

// An alarm active now, as the alarm engine tells the run.
struct ActiveAlarm {
    // HIGH1, LOW2, OPEN1, REACHED, LINK_LOST, NOT_RESPONDING.
    std::string Token;
    // The sentence that raised it.
    std::string Text;
    // The channel whose reading it is about (1 or 2); 0 for the run's.
    int Channel = 0;
    // Its short name beside a reading or in a caption: "HIGH alarm".
    std::string Name{};
    bool operator==(const ActiveAlarm&) const = default;
};

// What has happened in this run, counted: for a monitoring system.
struct RunCounters {
    // Reading exchanges that brought at least one fresh reading.
    std::uint64_t Readings = 0;
    // Driver calls that failed (each one an error box, shown or not).
    std::uint64_t ExchangeFailures = 0;
    // Times the module came back after it had gone.
    std::uint64_t Reconnects = 0;
};

// The whole picture of a run at one moment: what every observer shows, so
// none of them keeps a copy of its own. The run publishes it with every
// change (RunObserver::OnSnapshot) and gives it on request.
struct RunSnapshot {
    LinkState Link = LinkState::Starting;
    // The window caption naming the module (its USB description), or demo mode.
    std::string Caption;
    // The USB product string (UnknownModel when the module has none), and
    // whether it names heating and cooling.
    std::string Model;
    bool HeatCool = false;
    std::string Serial;
    // 1 or 2 once the probe has run; 0 before.
    int Channels = 0;
    // Once both limits have been read from the module as it is now.
    std::optional<SetPointLimits> Limits;
    // Each channel's last reading from the module, while it is there. Never
    // a value the module did not send.
    std::array<std::optional<TimedReading>, 2> Readings;
    // The set point last sent, and when.
    std::optional<std::int64_t> SetPointTenths;
    std::int64_t SetPointUtcMs = 0;
    // Since when the module has been away (set while Disconnected after a loss).
    std::optional<std::int64_t> LostSinceUtcMs;
    ProgramPlace Program;
    std::vector<ActiveAlarm> Alarms;
    RunCounters Counters;

    // Channel `channel` (1 or 2): its last reading, when there is one.
    const std::optional<TimedReading>& ReadingOf(int channel) const {
        return Readings[channel == 2 ? 1 : 0];
    }
    // A temperature the module measured in its latest exchange: fresh, and
    // not an open sensor.
    std::optional<double> MeasuredCelsius(int channel) const {
        const std::optional<TimedReading>& reading = ReadingOf(channel);
        if (!reading || !reading->Value.Measured())
            return std::nullopt;
        return reading->Value.Celsius;
    }
    // The sensor read open in the latest exchange.
    bool SensorOpen(int channel) const {
        const std::optional<TimedReading>& reading = ReadingOf(channel);
        return reading && reading->Value.ReadOpen();
    }
    std::optional<double> SetPointCelsius() const {
        if (!SetPointTenths)
            return std::nullopt;
        return static_cast<double>(*SetPointTenths) / 10.0;
    }
};

} // namespace kelvora
