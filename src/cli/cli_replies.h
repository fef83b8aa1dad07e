#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// One channel's cell as the server gives it: "23.7", "OPEN", or empty.
struct ChannelValue {
    int Channel = 1;
    std::optional<double> Celsius;
    bool Open = false;
    bool Empty() const { return !Celsius && !Open; }
};

// "23.7" or "OPEN"; anything else is empty.
ChannelValue ReadChannelValue(int channel, std::string_view text);

// "23.7 °C", "OPEN", "no reading".
QString ChannelText(const ChannelValue& value);
// {"channel": 1, "celsius": 23.7, "open": false}
QJsonObject ChannelJson(const ChannelValue& value);

// A number the server wrote with one decimal.
std::optional<double> ReplyNumber(std::string_view text);

// A watch line ("time,channel1,channel2,setpoint") as JSON: the time, the
// channels that showed something, the set point (null when none).
std::optional<QJsonObject> WatchLineJson(std::string_view line);

// The JSON object on one line, with its line end.
QByteArray JsonLine(const QJsonObject& object);

} // namespace kelvora
