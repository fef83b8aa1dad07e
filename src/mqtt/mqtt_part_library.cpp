// MQTT as a part loaded at run time (parts/mqtt_part.h): the bridge and the
// publisher of the alarm settings.
#include "mqtt/alarm_settings_publisher.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt/mqtt_settings.h"
#include "parts/mqtt_part.h"
#include "parts/part_library.h"

namespace kelvora {
namespace {

class MqttBridgePart final : public MqttPart {
public:
    MqttBridgePart(ModuleRun& run, AlarmSettingsKeeper& alarms, MqttSettings settings)
        : m_bridge(run, std::move(settings)), m_alarms(alarms, m_bridge) {}
    void Start() { m_bridge.Start(); }

private:
    MqttBridge m_bridge;
    AlarmSettingsPublisher m_alarms;
};

MqttPart* MakeMqtt(const MqttPartSetup& part, QString& error) {
    MqttSetup setup = MqttSetupFromOptions(part.Url, part.Name, part.Version);
    if (!setup.Settings) {
        error = setup.Error;
        return nullptr;
    }
    auto* mqtt = new MqttBridgePart(part.Run, part.Alarms, std::move(*setup.Settings));
    mqtt->Start(); // in the background; a broker that is away is tried again
    return mqtt;
}

} // namespace
} // namespace kelvora

extern "C" const char kelvora_part_version[] = KELVORA_VERSION;

extern "C" {
kelvora::MqttPart* kelvora_make_mqtt_part(const kelvora::MqttPartSetup& setup, QString& error) {
    return kelvora::MakeMqtt(setup, error);
}
}
