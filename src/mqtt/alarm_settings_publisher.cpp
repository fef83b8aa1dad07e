/*
 * Hands the alarm settings to the bridge as compact JSON, once at construction and again on each
 * change the keeper announces; the bridge does the publishing.
 */
#include "mqtt/alarm_settings_publisher.h"

#include "alarm/alarm_settings_json.h"
#include "mqtt/mqtt_bridge.h"

#include <QJsonDocument>

namespace kelvora {

AlarmSettingsPublisher::AlarmSettingsPublisher(AlarmSettingsKeeper& keeper, MqttBridge& bridge)
    : m_keeper(keeper), m_bridge(bridge) {
    // Kept before any change is announced, so the first connection already has settings to
    // publish.
    m_bridge.Keep(m_bridge.Topics().AlarmSettings, AlarmSettingsPayload(m_keeper.Settings()));
    m_keeper.AddListener(*this);
}

AlarmSettingsPublisher::~AlarmSettingsPublisher() {
    m_keeper.RemoveListener(*this);
}

void AlarmSettingsPublisher::OnAlarmSettings(const AlarmSettings& settings) {
    m_bridge.Keep(m_bridge.Topics().AlarmSettings, AlarmSettingsPayload(settings));
}

std::string AlarmSettingsPayload(const AlarmSettings& settings) {
    return QJsonDocument(AlarmSettingsJson(settings)).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace kelvora
