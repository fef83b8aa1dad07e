#pragma once

#include <QStringList>

#include <array>

class QSettings;

namespace kelvora {

// Which alarms are on and where their thresholds lie, in degrees Celsius.
// The defaults are those of a first start: the faults that leave the
// operator blind (an open sensor, the link lost, a silent controller) are
// on; the limits and the set point reached are off until the operator
// gives them.
struct AlarmSettings {
    struct Channel {
        bool HighOn = false;
        double High = 40.0;
        bool LowOn = false;
        double Low = 5.0;
        bool OpenOn = true;
        bool operator==(const Channel&) const = default;
    };
    std::array<Channel, 2> Channels{};
    // How far a reading must come back past a threshold before its alarm
    // clears, so a reading that hovers at the threshold does not flap.
    double Hysteresis = 0.5;
    // Channel 1 within ±ReachedBand of the set point for ReachedSeconds.
    bool ReachedOn = false;
    double ReachedBand = 1.0;
    int ReachedSeconds = 60;
    bool LinkLostOn = true;
    bool NotRespondingOn = true;

    bool operator==(const AlarmSettings&) const = default;
};

// The ranges the dialog offers and the loader accepts.
namespace alarm_range {
constexpr double MinCelsius = -100.0;
constexpr double MaxCelsius = 1000.0;
constexpr double MaxHysteresis = 50.0;
constexpr double MinBand = 0.1;
constexpr double MaxBand = 100.0;
constexpr int MinSeconds = 1;
constexpr int MaxSeconds = 86400;
} // namespace alarm_range

// Reads the alarms from the settings' "alarms/" keys. A key that is missing
// keeps its default, and so does a value that is not a number or lies out of
// range, with a sentence naming the key in `problems`. A limit given without
// its switch ("high" without "high_on") is on: the threshold was set.
AlarmSettings LoadAlarmSettings(QSettings& settings, QStringList* problems = nullptr);
void SaveAlarmSettings(QSettings& settings, const AlarmSettings& alarms);

} // namespace kelvora
