#pragma once

#include <QString>

#include <string>

namespace kelvora {

class AlarmSettingsKeeper;
class ModuleRun;
struct RunName;

// What the MQTT part takes of the run; all of it must outlive the part.
struct MqttPartSetup {
    ModuleRun& Run;
    AlarmSettingsKeeper& Alarms;
    // --mqtt as given.
    QString Url;
    const RunName& Name;
    std::string Version;
};

// The run on an MQTT broker, with its alarm settings: connecting in the
// background (a broker that is away is tried again) while it lives.
class MqttPart {
public:
    virtual ~MqttPart() = default;
};

// The part's factory: the bridge, started, or null and a sentence for
// standard error (a bad URL, a password that cannot be read).
using MakeMqttPart = MqttPart*(const MqttPartSetup& setup, QString& error);
inline constexpr char MqttPartFile[] = "kelvora-mqtt.so";
inline constexpr char MqttPartFactory[] = "kelvora_make_mqtt_part";

} // namespace kelvora
