/*
 * Builds the English wording for alarms from an AlarmId and a few numbers. The functions that
 * switch on the kind use only the arguments that kind needs, so the others may keep their
 * defaults. The link, controller and set-point kinds ignore the channel in the id; the set-point
 * sentences name channel 1 outright where they name one. AlarmToken gives a compact identifier,
 * which TurnedOffText puts in its sentence.
 */
#include "alarm/alarm_texts.h"

#include "controller/text_conversion.h"

namespace kelvora {

namespace {

std::string Degrees(double celsius) {
    return FormatFixed1(celsius, ".") + " \u00B0C";
}

std::string ChannelName(const AlarmId& id) {
    return "channel " + std::to_string(id.Channel);
}

} // namespace

// The channel number is appended only for the kinds that exist per channel: HIGH1, LOW2, OPEN1,
// but plain REACHED.
std::string AlarmToken(const AlarmId& id) {
    const std::string channel = std::to_string(id.Channel);
    switch (id.Kind) {
    case AlarmKind::High:
        return "HIGH" + channel;
    case AlarmKind::Low:
        return "LOW" + channel;
    case AlarmKind::SensorOpen:
        return "OPEN" + channel;
    case AlarmKind::SetPointReached:
        return "REACHED";
    case AlarmKind::LinkLost:
        return "LINK_LOST";
    case AlarmKind::NotResponding:
        return "NOT_RESPONDING";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new kind is missing from the switch.
    return "UNKNOWN";
}

std::string AlarmName(const AlarmId& id) {
    switch (id.Kind) {
    case AlarmKind::High:
        return "HIGH alarm";
    case AlarmKind::Low:
        return "LOW alarm";
    case AlarmKind::SensorOpen:
        return "sensor open alarm";
    case AlarmKind::SetPointReached:
        return "set point reached";
    case AlarmKind::LinkLost:
        return "link lost alarm";
    case AlarmKind::NotResponding:
        return "not responding alarm";
    }
    return "alarm";
}

// For High on channel 1 with a limit of 40.0 and a reading of 40.6 this gives "Alarm: channel 1 is
// above its high limit of 40.0 °C (40.6 °C)." `band` and `seconds` matter only to the reached
// alarm, where `threshold` is the set point.
std::string RaisedText(const AlarmId& id, double celsius, double threshold, double band,
                       int seconds) {
    switch (id.Kind) {
    case AlarmKind::High:
        return "Alarm: " + ChannelName(id) + " is above its high limit of " + Degrees(threshold) +
               " (" + Degrees(celsius) + ").";
    case AlarmKind::Low:
        return "Alarm: " + ChannelName(id) + " is below its low limit of " + Degrees(threshold) +
               " (" + Degrees(celsius) + ").";
    case AlarmKind::SensorOpen:
        return "Alarm: the sensor of " + ChannelName(id) + " is open.";
    case AlarmKind::SetPointReached:
        return "Alarm: the set point of " + Degrees(threshold) + " is reached (channel 1 within " +
               "\u00B1" + FormatFixed1(band, ".") + " \u00B0C for " + std::to_string(seconds) +
               " s).";
    case AlarmKind::LinkLost:
        return "Alarm: the link to the module is lost.";
    case AlarmKind::NotResponding:
        return "Alarm: the module's controller is not responding.";
    }
    return "Alarm.";
}

std::string ClearedText(const AlarmId& id, double celsius, double threshold) {
    switch (id.Kind) {
    case AlarmKind::High:
        return "Alarm cleared: " + ChannelName(id) + " is back below its high limit of " +
               Degrees(threshold) + " (" + Degrees(celsius) + ").";
    case AlarmKind::Low:
        return "Alarm cleared: " + ChannelName(id) + " is back above its low limit of " +
               Degrees(threshold) + " (" + Degrees(celsius) + ").";
    case AlarmKind::SensorOpen:
        return "Alarm cleared: the sensor of " + ChannelName(id) + " reads again.";
    case AlarmKind::SetPointReached:
        // `celsius` is not used here: the sentence names only the set point that was left.
        return "Alarm cleared: channel 1 has left the set point of " + Degrees(threshold) + ".";
    case AlarmKind::LinkLost:
        return "Alarm cleared: the module is back.";
    case AlarmKind::NotResponding:
        return "Alarm cleared: the module's controller responds again.";
    }
    return "Alarm cleared.";
}

std::string SetPointChangedText(double previous) {
    return "Alarm cleared: the set point of " + Degrees(previous) + " was replaced.";
}

std::string TurnedOffText(const AlarmId& id) {
    return "Alarm cleared: " + AlarmToken(id) + " was turned off.";
}

} // namespace kelvora
