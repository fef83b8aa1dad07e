#pragma once

#include "mqtt/ha_discovery.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_settings.h"
#include "mqtt/mqtt_topics.h"
#include "run/module_run.h"
#include "run/subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kelvora {

// A run on an MQTT broker: its state, limits, set point and each exchange's
// readings under kelvora/<name>/, Home Assistant discovery under
// homeassistant/, and set points asked for on kelvora/<name>/setpoint/set,
// which go through the run's own Set action like the window's. A request
// that is refused or dropped is answered on kelvora/<name>/error.
//
// The run never waits for the broker: while it is away readings are
// dropped, and the retained state goes out again when it is back.
// The run must outlive the bridge.
class MqttBridge final : private RunObserver {
public:
    MqttBridge(ModuleRun& run, MqttSettings settings);
    // Says "offline" and disconnects.
    ~MqttBridge() override;
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Connects in the background; returns at once.
    void Start();
    bool Connected() const { return m_client.Connected(); }
    const MqttTopics& Topics() const { return m_topics; }
    // A retained message another part keeps up to date (the alarm
    // settings): published now when connected and again on every
    // connection; a later one for the same topic replaces it.
    void Keep(const std::string& topic, const std::string& payload);

private:
    void OnLinkState(LinkState state) override;
    void OnLinkLost(std::int64_t utcMs) override;
    void OnLinkBack(std::int64_t utcMs) override;
    void OnReading(const Reading& reading) override;
    void OnLimits(const SetPointLimits& limits) override;
    void OnSetPointSent(const SetPoint& point) override;
    void OnRunEvent(const RunEvent& event) override;

    void PublishState();
    void PublishDiscoveryIfKnown();
    void Retain(const std::string& topic, const std::string& payload);
    void HandleMessage(const std::string& topic, const std::string& payload, bool retained);
    // How a set point asked for with `payload` ended, on the error topic
    // unless it was sent.
    void SetPointEnded(const std::string& payload, const RequestOutcome& outcome);
    // On the error topic, and in the log at `level` (QtInfoMsg or QtDebugMsg).
    void PublishError(const std::string& sentence, QtMsgType level = QtInfoMsg);

    ModuleRun& m_run;
    MqttSettings m_settings;
    MqttTopics m_topics;
    MqttClient m_client;

    // What discovery last said, so an unchanged model is not sent again.
    std::optional<std::vector<RetainedMessage>> m_discovery;
    bool m_discoveryPublished = false;

    // What Keep was given, by topic.
    std::map<std::string, std::string> m_kept;
    std::optional<Subscription> m_following;
    // Outcomes of set points asked for reach the bridge only while it lives.
    RequesterLife m_life;
};

} // namespace kelvora
