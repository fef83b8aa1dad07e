/*
 * Converts a run's state to one line of JSON and back. Writing takes the record as it is, while
 * reading checks size, syntax, version and the type of each known member before it hands out a
 * record. One bad member refuses the whole text, so a caller gets a complete record or none. The
 * channels are written by a function of their own, which can be called without the rest of the
 * record.
 */
#include "host_runs/run_state_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace kelvora {

namespace {

constexpr int Version = 1;
// A model longer than this is no USB product string.
constexpr qsizetype MaxModelLength = 128;

// Refuses control characters such as a newline or tab. An empty text passes, so a record whose
// model is unknown can still be read.
bool Printable(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Accepts 1 to 32 characters; an empty token is refused, unlike an empty model.
bool LinkToken(const QString& token) {
    if (token.isEmpty() || token.size() > 32)
        return false;
    for (const QChar c : token)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')))
            return false;
    return true;
}

// A finite number, null (none) or absent (none); anything else refuses the record.
bool OptionalNumber(const QJsonValue& value, std::optional<double>& number) {
    // Success without a value leaves `number` untouched, so callers pass an optional that is still
    // empty.
    if (value.isNull() || value.isUndefined())
        return true;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    number = value.toDouble();
    return true;
}

std::optional<RunStateRecord::Channel> ReadChannel(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    RunStateRecord::Channel channel;
    const QJsonValue number = object.value(QStringLiteral("channel"));
    // Compared as a double before the conversion, so 1.5 is refused rather than turned into some
    // whole number.
    if (!number.isDouble() || (number.toDouble() != 1 && number.toDouble() != 2))
        return std::nullopt;
    channel.Number = number.toInt();
    if (!OptionalNumber(object.value(QStringLiteral("celsius")), channel.Celsius))
        return std::nullopt;
    // Unlike the temperature and the time, this member must be present: an absent one is
    // undefined, not a bool.
    const QJsonValue open = object.value(QStringLiteral("open"));
    if (!open.isBool())
        return std::nullopt;
    channel.Open = open.toBool();
    std::optional<double> time;
    // The bound lies just under 2^53 (about 9.007e15), up to which a double holds every whole
    // number exactly. It also keeps the cast to 64 bits below in range; a fraction of a
    // millisecond is cut off there.
    if (!OptionalNumber(object.value(QStringLiteral("time")), time) ||
        (time && (*time < 0 || *time > 9.0e15)))
        return std::nullopt;
    if (time)
        channel.TimeMs = static_cast<std::int64_t>(*time);
    return channel;
}

} // namespace

QJsonArray RunStateChannelsJson(const std::vector<RunStateRecord::Channel>& channels) {
    QJsonArray array;
    // A missing temperature or time becomes an explicit null, which OptionalNumber reads back as
    // none.
    for (const RunStateRecord::Channel& channel : channels)
        array.append(QJsonObject{
            {QStringLiteral("channel"), channel.Number},
            {QStringLiteral("celsius"),
             channel.Celsius ? QJsonValue(*channel.Celsius) : QJsonValue()},
            {QStringLiteral("open"), channel.Open},
            {QStringLiteral("time"),
             channel.TimeMs ? QJsonValue(static_cast<double>(*channel.TimeMs)) : QJsonValue()}});
    return array;
}

QByteArray WriteRunStateRecord(const RunStateRecord& record) {
    const QJsonObject object{
        {QStringLiteral("version"), Version},
        {QStringLiteral("model"), record.Model},
        {QStringLiteral("link"), record.Link},
        {QStringLiteral("channels"), RunStateChannelsJson(record.Channels)},
        {QStringLiteral("setpoint"), record.SetPoint ? QJsonValue(*record.SetPoint) : QJsonValue()},
        {QStringLiteral("public_view"), record.PublicView},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<RunStateRecord> ReadRunStateRecord(const QByteArray& text) {
    // Checked before parsing, so an oversized text costs no JSON work.
    if (text.size() > MaxRunStateRecordBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // An absent version is undefined and so differs from the number too.
    if (object.value(QStringLiteral("version")) != QJsonValue(Version))
        return std::nullopt;
    RunStateRecord record;
    const QJsonValue model = object.value(QStringLiteral("model"));
    const QJsonValue link = object.value(QStringLiteral("link"));
    const QJsonValue channels = object.value(QStringLiteral("channels"));
    const QJsonValue publicView = object.value(QStringLiteral("public_view"));
    // The set point is stored by its own check, as the last condition; the other members are
    // copied only once all of these have passed.
    if (!model.isString() || model.toString().size() > MaxModelLength ||
        !Printable(model.toString()) || !link.isString() || !LinkToken(link.toString()) ||
        !channels.isArray() || channels.toArray().size() > 2 || !publicView.isBool() ||
        !OptionalNumber(object.value(QStringLiteral("setpoint")), record.SetPoint))
        return std::nullopt;
    record.Model = model.toString();
    record.Link = link.toString();
    record.PublicView = publicView.toBool();
    for (const QJsonValue& value : channels.toArray()) {
        const std::optional<RunStateRecord::Channel> channel = ReadChannel(value);
        // Looking at the first channel is enough to find a duplicate, as the array has at most
        // two: 1 then 1 is refused, 2 then 1 is kept in that order.
        if (!channel ||
            (!record.Channels.empty() && record.Channels.front().Number == channel->Number))
            return std::nullopt;
        record.Channels.push_back(*channel);
    }
    return record;
}

QString RunStateRecordPath(const QString& socketPath) {
    return socketPath + QStringLiteral(".state");
}

} // namespace kelvora
