#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// The responses of the queries of one message: the parts of its response
// line between the ";" that are not inside a quoted string.
std::vector<std::string> SplitResponses(std::string_view line);

// A number in a response ("23.7", "9.91E+37", "-5"), or nothing.
std::optional<double> ReplyNumber(std::string_view text);
// A number that is one: nothing for SCPI's not-a-number (9.91E+37, which
// Kelvora gives where it has no value) and for what is no number at all.
std::optional<double> ReplyValue(std::string_view text);

// One channel as read: a temperature, an open sensor, or no reading.
struct ChannelValue {
    int Channel = 1;
    std::optional<double> Celsius;
    bool Open = false;
};

// "23.7 °C", or "no reading" without a value.
QString DegreesText(std::optional<double> celsius);
// "23.7 °C", "OPEN", "no reading".
QString ChannelText(const ChannelValue& value);
// "unexpected response '...'": a response kelvora-cli cannot read.
QString UnexpectedResponse(const std::string& response);
// {"channel": 1, "celsius": 23.7, "open": false}; "celsius" is null for an
// open sensor and for no reading.
QJsonObject ChannelJson(const ChannelValue& value);

// A watch line ("time,channel1,channel2,setpoint") as JSON: the time, the
// channels that showed something, the set point (null when none).
std::optional<QJsonObject> WatchLineJson(std::string_view line);

// The JSON object on one line, with its line end.
QByteArray JsonLine(const QJsonObject& object);

} // namespace kelvora
