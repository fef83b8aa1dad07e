#pragma once

#include <string>

namespace kelvora {

// What an alarm watches: a channel's limits or sensor, or the run as a whole.
enum class AlarmKind {
    // A channel's reading above its high limit.
    High,
    // A channel's reading below its low limit.
    Low,
    // A channel's sensor reads open.
    SensorOpen,
    // Channel 1 has stayed at the set point last sent for the time asked.
    SetPointReached,
    // The module has gone from USB.
    LinkLost,
    // The module is there but its controller gives no temperature.
    NotResponding,
};

struct AlarmId {
    AlarmKind Kind = AlarmKind::High;
    // 1 or 2 for the channel alarms; 0 for the run's.
    int Channel = 0;
    bool operator==(const AlarmId&) const = default;
};

// An alarm raised or cleared, or one active now.
struct AlarmChange {
    AlarmId Id;
    bool Raised = true;
    // One sentence for the operator and the log.
    std::string Text;
};

// The short name of an alarm on the control socket and MQTT: HIGH1, LOW2,
// OPEN1, REACHED, LINK_LOST, NOT_RESPONDING.
std::string AlarmToken(const AlarmId& id);

} // namespace kelvora
