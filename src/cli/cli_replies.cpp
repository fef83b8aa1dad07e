#include "cli/cli_replies.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

// Anything from here up is SCPI's not-a-number, however it is written.
constexpr double NotANumberFrom = 9.9e37;

} // namespace

std::vector<std::string> SplitResponses(std::string_view line) {
    std::vector<std::string> parts(1);
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

std::optional<double> ReplyNumber(std::string_view text) {
    // from_chars takes no "+": it would only stand in an exponent here.
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> ReplyValue(std::string_view text) {
    const std::optional<double> number = ReplyNumber(text);
    if (!number || std::fabs(*number) >= NotANumberFrom)
        return std::nullopt;
    return number;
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
        const std::string_view cell = cells[static_cast<std::size_t>(channel)];
        ChannelValue value{channel, ReplyValue(cell), cell == "OPEN"};
        if (value.Celsius || value.Open)
            channels.append(ChannelJson(value));
    }
    const std::optional<double> setPoint = ReplyValue(cells[3]);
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
