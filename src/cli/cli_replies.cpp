/*
 * Turns SCPI response text into values, and values into the text and JSON that the commands print.
 * ReplyNumber takes a number only when the whole text is one; ReplyValue builds on it and also
 * drops SCPI's not-a-number. An absent value then shows as "no reading" in text and as null in
 * JSON.
 */
#include "cli/cli_replies.h"

#include "remote/protocol/scpi_message.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

// Anything from here up is SCPI's not-a-number, however it is written.
constexpr double NotANumberFrom = 9.9e37;

} // namespace

// Copies the parts into strings, so they stay valid after the line is gone.
std::vector<std::string> SplitResponses(std::string_view line) {
    const std::vector<std::string_view> parts = SplitOutsideQuotes(line, ';');
    return {parts.begin(), parts.end()};
}

std::optional<double> ReplyNumber(std::string_view text) {
    // from_chars takes no "+": it would only stand in an exponent here.
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "23.7 C" is refused; "1e999" fails with a range error, and
    // isfinite refuses the "inf" and "nan" that from_chars accepts.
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

QString DegreesText(std::optional<double> celsius) {
    return celsius ? QStringLiteral("%1 °C").arg(*celsius, 0, 'f', 1)
                   : QStringLiteral("no reading");
}

QString ChannelText(const ChannelValue& value) {
    return value.Open ? QStringLiteral("OPEN") : DegreesText(value.Celsius);
}

QString UnexpectedResponse(const std::string& response) {
    return QStringLiteral("unexpected response '%1'").arg(QString::fromStdString(response));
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
        // Without a comma substr takes all that is left, so the last cell is kept before the loop
        // ends.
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
        // "t,23.7,OPEN,25" gives channel 1 at 23.7 and channel 2 open with null celsius; a cell of
        // 9.91E+37 is neither, and its channel is left out.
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
