#pragma once

#include "alarm/alarm_settings_keeper.h"

#include <string>

namespace kelvora {

class MqttBridge;

// The alarm settings on kelvora/<name>/alarm/settings, retained, as the web
// API gives them (AlarmSettingsJson): at each connection, and whenever they
// change, wherever the change was made. The keeper and the bridge must
// outlive it.
class AlarmSettingsPublisher final : private AlarmSettingsListener {
public:
    AlarmSettingsPublisher(AlarmSettingsKeeper& keeper, MqttBridge& bridge);
    ~AlarmSettingsPublisher() override;
    AlarmSettingsPublisher(const AlarmSettingsPublisher&) = delete;
    AlarmSettingsPublisher& operator=(const AlarmSettingsPublisher&) = delete;

private:
    void OnAlarmSettings(const AlarmSettings& settings) override;

    AlarmSettingsKeeper& m_keeper;
    MqttBridge& m_bridge;
};

// The payload: the settings as compact JSON.
std::string AlarmSettingsPayload(const AlarmSettings& settings);

} // namespace kelvora
