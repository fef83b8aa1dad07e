/*
 * Builds the configuration messages through which Home Assistant learns of a module: one climate
 * entity and one message for each of two possible temperature channels. The run's name gives both
 * the topics the entities use and the node id in their discovery topics and unique ids. Nothing is
 * sent here; the bridge publishes the list and compares it with the previous one by position and
 * payload. The number and order of messages therefore stay the same whatever the model holds.
 */
#include "mqtt/ha_discovery.h"

#include "mqtt/mqtt_topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvora {

namespace {

// Seconds without a reading after which a channel's sensor shows
// unavailable: polling reads every 2 s, so this means the run has stopped
// reading (module gone, a box waiting for the operator).
constexpr int ExpireAfterSeconds = 30;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// QJsonObject keeps its keys sorted, so equal models give identical text; the bridge relies on
// that to detect an unchanged payload.
std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Discovery topics take letters, digits, '-' and '_' for the node id; a run
// name may also hold '.' (a port behind a hub, "1-2.3").
std::string NodeId(std::string name) {
    // Works on the by-value copy: "1-2.3" becomes "kelvora_1-2_3", and the caller's name keeps its
    // dot.
    for (char& c : name)
        if (c == '.')
            c = '_';
    return "kelvora_" + name;
}

} // namespace

std::vector<RetainedMessage> DiscoveryMessages(const DiscoveryModel& model) {
    const MqttTopics topics(model.Name);
    const std::string node = NodeId(model.Name);
    const std::string prefix = "homeassistant/";

    // The same object goes into the climate entity and the sensors; the shared identifier is what
    // makes Home Assistant group them as one device.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{Text(node)}},
        {QStringLiteral("name"), Text("Kelvora " + model.Name)},
        {QStringLiteral("model"),
         QString::fromLatin1(model.HeatCool ? "Heat/cool module" : "Heating module") +
             (model.Channels == 2 ? QStringLiteral(", two channels")
                                  : QStringLiteral(", one channel"))},
        {QStringLiteral("sw_version"), Text(model.Version)},
    };
    const QJsonObject origin{
        {QStringLiteral("name"), QStringLiteral("Kelvora")},
        {QStringLiteral("sw_version"), Text(model.Version)},
    };

    std::vector<RetainedMessage> messages;
    // Shows channel 1's temperature and sends set points to the topic the bridge subscribes to.
    // The unique_id must stay stable, or Home Assistant takes the entity for a new one.
    const QJsonObject climate{
        // The device's name alone names the entity.
        {QStringLiteral("name"), QJsonValue::Null},
        {QStringLiteral("unique_id"), Text(node + "_controller")},
        {QStringLiteral("device"), device},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("availability_topic"), Text(topics.Availability)},
        {QStringLiteral("current_temperature_topic"), Text(topics.Temperature(1))},
        {QStringLiteral("current_temperature_template"),
         QString::fromLatin1(OpenAsUnknownTemplate)},
        {QStringLiteral("temperature_command_topic"), Text(topics.SetPointSet)},
        {QStringLiteral("temperature_state_topic"), Text(topics.SetPoint)},
        // Without a mode state Home Assistant would show the entity as off.
        {QStringLiteral("mode_state_topic"), Text(topics.Mode)},
        {QStringLiteral("modes"), QJsonArray{Text(ModePayload(model.HeatCool))}},
        {QStringLiteral("min_temp"), model.Minimum},
        {QStringLiteral("max_temp"), model.Maximum},
        {QStringLiteral("temp_step"), 0.1},
        {QStringLiteral("precision"), 0.1},
        {QStringLiteral("temperature_unit"), QStringLiteral("C")},
    };
    messages.push_back({prefix + "climate/" + node + "/controller/config", Json(climate)});

    // Runs to 2 whatever model.Channels is, so that a channel no longer present still gets its
    // message.
    for (int channel = 1; channel <= 2; ++channel) {
        const std::string topic =
            prefix + "sensor/" + node + "/channel" + std::to_string(channel) + "/config";
        // With Channels at 1, channel 2 gets an empty payload; published retained, it deletes an
        // earlier configuration from the broker.
        if (channel > model.Channels) {
            messages.push_back({topic, {}});
            continue;
        }
        const QJsonObject sensor{
            {QStringLiteral("name"), QStringLiteral("Channel %1").arg(channel)},
            {QStringLiteral("unique_id"), Text(node + "_channel" + std::to_string(channel))},
            {QStringLiteral("device"), device},
            {QStringLiteral("origin"), origin},
            {QStringLiteral("availability_topic"), Text(topics.Availability)},
            {QStringLiteral("state_topic"), Text(topics.Temperature(channel))},
            {QStringLiteral("value_template"), QString::fromLatin1(OpenAsUnknownTemplate)},
            {QStringLiteral("device_class"), QStringLiteral("temperature")},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("unit_of_measurement"), QStringLiteral("°C")},
            {QStringLiteral("suggested_display_precision"), 1},
            {QStringLiteral("expire_after"), ExpireAfterSeconds},
        };
        messages.push_back({topic, Json(sensor)});
    }
    return messages;
}

} // namespace kelvora
