/*
 * Makes the topic names under one base and the payload texts for them. The names are built once,
 * in the constructor; the payload functions are plain conversions that keep no state and send
 * nothing. Temperatures go through DegreesPayload, so the decimal sign is the same in each
 * payload.
 */
#include "mqtt/mqtt_topics.h"

#include "controller/text_conversion.h"
#include "log_format/log_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvora {

// The other topics are built from Base, and members are initialised in the order the header
// declares them, so Base must stay first there.
MqttTopics::MqttTopics(const std::string& name)
    : Base("kelvora/" + name + "/"), Availability(Base + "availability"), State(Base + "state"),
      SetPoint(Base + "setpoint"), SetPointSet(Base + "setpoint/set"), Limits(Base + "limits"),
      Mode(Base + "mode"), Error(Base + "error"), Alarm(Base + "alarm"),
      AlarmSettings(Base + "alarm/settings"), Link(Base + "link") {}

std::string MqttTopics::Temperature(int channel) const {
    return Base + "channel" + std::to_string(channel) + "/temperature";
}

std::optional<std::string> TemperaturePayload(const Reading& reading) {
    if (reading.SensorOpen)
        return "OPEN";
    // Tested after SensorOpen: an open sensor is told even when its reading is not fresh.
    if (!reading.Fresh)
        return std::nullopt;
    return DegreesPayload(reading.Celsius);
}

std::string DegreesPayload(double value) {
    return FormatFixed1(value, ".");
}

std::string LimitsPayload(double minimum, double maximum) {
    return "{\"min\":" + DegreesPayload(minimum) + ",\"max\":" + DegreesPayload(maximum) + "}";
}

std::string LinkPayload(std::int64_t lostUtcMs, std::optional<std::int64_t> backUtcMs) {
    // The times are plain ASCII: no escaping needed, and "lost" comes first.
    return "{\"lost\":\"" + FormatLogTime(lostUtcMs) + "\",\"back\":" +
           (backUtcMs ? "\"" + FormatLogTime(*backUtcMs) + "\"" : std::string("null")) + "}";
}

std::string AlarmsPayload(const std::vector<ActiveAlarm>& active) {
    // Built with Qt's JSON classes because an alarm's text may hold characters that need escaping;
    // the numbers and times above cannot.
    QJsonArray list;
    for (const ActiveAlarm& alarm : active)
        list.append(
            QJsonObject{{QStringLiteral("alarm"), QString::fromStdString(alarm.Token)},
                        {QStringLiteral("text"), QString::fromStdString(alarm.Text)}});
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("active"), list}}).toJson(QJsonDocument::Compact);
    return json.toStdString();
}

std::string ModePayload(bool heatCool) {
    return heatCool ? "auto" : "heat";
}

} // namespace kelvora
