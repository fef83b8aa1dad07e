#include "cli/cli_replies.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <vector>

namespace kelvora {

std::optional<double> ReplyNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

ChannelValue ReadChannelValue(int channel, std::string_view text) {
    ChannelValue value;
    value.Channel = channel;
    if (text == "OPEN")
        value.Open = true;
    else
        value.Celsius = ReplyNumber(text);
    return value;
}

QString ChannelText(const ChannelValue& value) {
    if (value.Open)
        return QStringLiteral("OPEN");
    if (value.Celsius)
        return QStringLiteral("%1 °C").arg(*value.Celsius, 0, 'f', 1);
    return QStringLiteral("no reading");
}

QJsonObject ChannelJson(const ChannelValue& value) {
    return {{QStringLiteral("channel"), value.Channel},
            {QStringLiteral("celsius"),
             value.Celsius ? QJsonValue(*value.Celsius) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("open"), value.Open}};
}

std::optional<QJsonObject> WatchLineJson(std::string_view line) {
    std::vector<std::string_view> cells;
    for (;;) {
        const std::size_t comma = line.find(',');
        cells.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        line.remove_prefix(comma + 1);
    }
    if (cells.size() != 4)
        return std::nullopt;
    QJsonArray channels;
    for (int channel = 1; channel <= 2; ++channel) {
        const ChannelValue value =
            ReadChannelValue(channel, cells[static_cast<std::size_t>(channel)]);
        if (!value.Empty())
            channels.append(ChannelJson(value));
    }
    const std::optional<double> setPoint = ReplyNumber(cells[3]);
    return QJsonObject{
        {QStringLiteral("time_utc"),
         QString::fromUtf8(cells[0].data(), static_cast<qsizetype>(cells[0].size()))},
        {QStringLiteral("channels"), channels},
        {QStringLiteral("set_point_C"),
         setPoint ? QJsonValue(*setPoint) : QJsonValue(QJsonValue::Null)}};
}

QByteArray JsonLine(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace kelvora
