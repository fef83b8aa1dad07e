// Home Assistant discovery payloads, read back as JSON: the keys Home
// Assistant documents for MQTT climates and sensors, the topics they point
// at, and what follows from the module's model.
#include "mqtt/ha_discovery.h"
#include "mqtt/mqtt_topics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace kelvora {
namespace {

QJsonObject Parsed(const std::string& payload) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(payload), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload;
    return document.object();
}

// Every key must be one Home Assistant documents for the platform.
void ExpectDocumentedKeys(const QJsonObject& object, const std::set<QString>& platformKeys) {
    static const std::set<QString> common{
        QStringLiteral("name"),   QStringLiteral("unique_id"),          QStringLiteral("device"),
        QStringLiteral("origin"), QStringLiteral("availability_topic"),
    };
    for (const QString& key : object.keys())
        EXPECT_TRUE(common.contains(key) || platformKeys.contains(key)) << key.toStdString();
    static const std::set<QString> deviceKeys{QStringLiteral("identifiers"), QStringLiteral("name"),
                                              QStringLiteral("model"),
                                              QStringLiteral("sw_version")};
    for (const QString& key : object[QStringLiteral("device")].toObject().keys())
        EXPECT_TRUE(deviceKeys.contains(key)) << key.toStdString();
}

TEST(Discovery, ATwoChannelHeatCoolModule) {
    const DiscoveryModel model{"lab3", "1.7.0", 2, true, -20.0, 100.0};
    const std::vector<RetainedMessage> messages = DiscoveryMessages(model);
    ASSERT_EQ(messages.size(), 3u);
    const MqttTopics topics("lab3");

    EXPECT_EQ(messages[0].Topic, "homeassistant/climate/kelvora_lab3/controller/config");
    const QJsonObject climate = Parsed(messages[0].Payload);
    ExpectDocumentedKeys(climate, {QStringLiteral("current_temperature_topic"),
                                   QStringLiteral("current_temperature_template"),
                                   QStringLiteral("temperature_command_topic"),
                                   QStringLiteral("temperature_state_topic"),
                                   QStringLiteral("mode_state_topic"), QStringLiteral("modes"),
                                   QStringLiteral("min_temp"), QStringLiteral("max_temp"),
                                   QStringLiteral("temp_step"), QStringLiteral("precision"),
                                   QStringLiteral("temperature_unit")});
    EXPECT_TRUE(climate[QStringLiteral("name")].isNull());
    EXPECT_EQ(climate[QStringLiteral("unique_id")].toString(),
              QStringLiteral("kelvora_lab3_controller"));
    EXPECT_EQ(climate[QStringLiteral("availability_topic")].toString().toStdString(),
              topics.Availability);
    EXPECT_EQ(climate[QStringLiteral("current_temperature_topic")].toString().toStdString(),
              topics.Temperature(1));
    EXPECT_EQ(climate[QStringLiteral("temperature_command_topic")].toString().toStdString(),
              topics.SetPointSet);
    EXPECT_EQ(climate[QStringLiteral("temperature_state_topic")].toString().toStdString(),
              topics.SetPoint);
    EXPECT_EQ(climate[QStringLiteral("mode_state_topic")].toString().toStdString(), topics.Mode);
    EXPECT_EQ(climate[QStringLiteral("modes")].toArray(), QJsonArray{QStringLiteral("auto")});
    EXPECT_EQ(climate[QStringLiteral("min_temp")].toDouble(), -20.0);
    EXPECT_EQ(climate[QStringLiteral("max_temp")].toDouble(), 100.0);
    EXPECT_EQ(climate[QStringLiteral("temp_step")].toDouble(), 0.1);
    EXPECT_EQ(climate[QStringLiteral("precision")].toDouble(), 0.1);
    EXPECT_EQ(climate[QStringLiteral("temperature_unit")].toString(), QStringLiteral("C"));

    const QJsonObject device = climate[QStringLiteral("device")].toObject();
    EXPECT_EQ(device[QStringLiteral("identifiers")].toArray(),
              QJsonArray{QStringLiteral("kelvora_lab3")});
    EXPECT_EQ(device[QStringLiteral("name")].toString(), QStringLiteral("Kelvora lab3"));
    EXPECT_EQ(device[QStringLiteral("sw_version")].toString(), QStringLiteral("1.7.0"));

    for (int channel = 1; channel <= 2; ++channel) {
        SCOPED_TRACE(channel);
        const RetainedMessage& message = messages[static_cast<std::size_t>(channel)];
        EXPECT_EQ(message.Topic, "homeassistant/sensor/kelvora_lab3/channel" +
                                     std::to_string(channel) + "/config");
        const QJsonObject sensor = Parsed(message.Payload);
        ExpectDocumentedKeys(sensor,
                             {QStringLiteral("state_topic"), QStringLiteral("value_template"),
                              QStringLiteral("device_class"), QStringLiteral("state_class"),
                              QStringLiteral("unit_of_measurement"),
                              QStringLiteral("suggested_display_precision"),
                              QStringLiteral("expire_after")});
        EXPECT_EQ(sensor[QStringLiteral("state_topic")].toString().toStdString(),
                  topics.Temperature(channel));
        EXPECT_EQ(sensor[QStringLiteral("unique_id")].toString().toStdString(),
                  "kelvora_lab3_channel" + std::to_string(channel));
        EXPECT_EQ(sensor[QStringLiteral("device_class")].toString(), QStringLiteral("temperature"));
        EXPECT_EQ(sensor[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("°C"));
        EXPECT_EQ(sensor[QStringLiteral("availability_topic")].toString().toStdString(),
                  topics.Availability);
        // One device for all three entities.
        EXPECT_EQ(sensor[QStringLiteral("device")].toObject(), device);
    }
}

TEST(Discovery, AOneChannelHeatingModuleRemovesChannelTwo) {
    const std::vector<RetainedMessage> messages =
        DiscoveryMessages({"bench", "1.7.0", 1, false, 0.0, 150.0});
    ASSERT_EQ(messages.size(), 3u);
    const QJsonObject climate = Parsed(messages[0].Payload);
    EXPECT_EQ(climate[QStringLiteral("modes")].toArray(), QJsonArray{QStringLiteral("heat")});
    EXPECT_EQ(climate[QStringLiteral("min_temp")].toDouble(), 0.0);
    EXPECT_EQ(climate[QStringLiteral("max_temp")].toDouble(), 150.0);
    EXPECT_EQ(messages[1].Topic, "homeassistant/sensor/kelvora_bench/channel1/config");
    EXPECT_FALSE(messages[1].Payload.empty());
    EXPECT_EQ(messages[2].Topic, "homeassistant/sensor/kelvora_bench/channel2/config");
    EXPECT_TRUE(messages[2].Payload.empty());
}

TEST(Discovery, AModuleBehindAHubKeepsItsTopicsAndGetsIdsHomeAssistantTakes) {
    // Discovery topics allow no '.' in the node id; the state topics keep the name.
    const std::vector<RetainedMessage> messages =
        DiscoveryMessages({"lab3-1-2.3", "1.7.0", 1, true, -20.0, 100.0});
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].Topic, "homeassistant/climate/kelvora_lab3-1-2_3/controller/config");
    EXPECT_EQ(messages[1].Topic, "homeassistant/sensor/kelvora_lab3-1-2_3/channel1/config");
    const QJsonObject climate = Parsed(messages[0].Payload);
    EXPECT_EQ(climate[QStringLiteral("unique_id")].toString(),
              QStringLiteral("kelvora_lab3-1-2_3_controller"));
    EXPECT_EQ(climate[QStringLiteral("availability_topic")].toString(),
              QStringLiteral("kelvora/lab3-1-2.3/availability"));
}

} // namespace
} // namespace kelvora
