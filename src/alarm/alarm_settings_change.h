#pragma once

#include "alarm/alarm_settings.h"

#include <array>
#include <optional>
#include <string>

namespace kelvora {

// A change to the alarm settings that someone proposes: the dialog, a
// control client, the web page. What is left out stays as it is.
struct AlarmSettingsChange {
    struct Channel {
        std::optional<bool> HighOn;
        std::optional<double> High;
        std::optional<bool> LowOn;
        std::optional<double> Low;
        std::optional<bool> OpenOn;
        bool operator==(const Channel&) const = default;
    };
    std::array<Channel, 2> Channels{};
    std::optional<double> Hysteresis;
    std::optional<bool> ReachedOn;
    std::optional<double> ReachedBand;
    // Seconds as given, so that a fraction can be refused.
    std::optional<double> ReachedSeconds;
    std::optional<bool> LinkLostOn;
    std::optional<bool> NotRespondingOn;
    bool operator==(const AlarmSettingsChange&) const = default;
};

// What is wrong with a change.
enum class AlarmChangeFault {
    None,
    // Not a finite number, or seconds that are not whole.
    NotValid,
    // Outside the range the settings take (alarm_range).
    OutOfRange,
    // In range, but not with the rest: a channel's high limit at or below
    // its low limit while both are on.
    Conflict,
};

struct AlarmChangeResult {
    // The settings with the change made; none when it is refused.
    std::optional<AlarmSettings> Settings;
    AlarmChangeFault Fault = AlarmChangeFault::None;
    // Why it is refused: one sentence that names the setting and the value.
    std::string Problem;
};

// `change` made to `current` and checked: every value finite and in the
// ranges the settings file takes, the temperatures rounded to the tenth the
// dialog shows, the seconds whole, and, for a channel whose limits it
// touches, the high limit above the low one when both are on. Gives the new
// settings, or the first fault with its sentence. Every way of setting the
// alarms comes through here, so each refuses a bad value in the same words.
AlarmChangeResult ApplyAlarmChange(const AlarmSettings& current, const AlarmSettingsChange& change);

// The change that makes `current` into `wanted`: the fields that differ.
AlarmSettingsChange AlarmChangeBetween(const AlarmSettings& current, const AlarmSettings& wanted);

} // namespace kelvora
