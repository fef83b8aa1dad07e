#pragma once

#include "run/run_snapshot.h"
#include "controller/reading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// The topics of one Kelvora, all under kelvora/<name>/.
struct MqttTopics {
    explicit MqttTopics(const std::string& name);

    std::string Base;
    // "online" / "offline", retained; "offline" is also the last will.
    std::string Availability;
    // The run's LinkStateToken, retained.
    std::string State;
    // The set point last sent, one decimal, retained.
    std::string SetPoint;
    // Set-point requests come in here.
    std::string SetPointSet;
    // {"min":..,"max":..}, retained.
    std::string Limits;
    // "heat" or "auto", as Home Assistant's climate modes have it, retained.
    std::string Mode;
    // Why a request from the broker was refused or dropped, in a sentence.
    std::string Error;
    // The alarms active now as JSON (AlarmsPayload), retained.
    std::string Alarm;
    // The alarm settings as JSON (AlarmSettingsJson), retained.
    std::string AlarmSettings;
    // The last loss of the module and its return (LinkPayload), retained.
    std::string Link;
    // channel1/temperature or channel2/temperature: one decimal or OPEN.
    std::string Temperature(int channel) const;
};

// What a reading publishes: "OPEN" for an open sensor, the value with one
// decimal when the exchange measured it, nothing for a value that is only
// the channel's last one shown again.
std::optional<std::string> TemperaturePayload(const Reading& reading);

// A temperature with one decimal and ".", as every payload writes one.
std::string DegreesPayload(double value);

// {"min":-20.0,"max":100.0}
std::string LimitsPayload(double minimum, double maximum);

// {"active":[{"alarm":"HIGH1","text":"Alarm: channel 1 is above ..."}]}:
// the alarms active now, in the engine's order; an empty list when none is.
std::string AlarmsPayload(const std::vector<ActiveAlarm>& active);

// {"lost":"2026-03-02T08:00:04.400Z","back":null}: when the module was
// lost and when it came back (null while it is still away), to the
// millisecond and in the log's form, so a lost span matches the log's.
std::string LinkPayload(std::int64_t lostUtcMs, std::optional<std::int64_t> backUtcMs);

// Home Assistant's HVAC mode for the model: a heat/cool module heats or
// cools as its set point needs ("auto"), a heating module only heats.
std::string ModePayload(bool heatCool);

} // namespace kelvora
