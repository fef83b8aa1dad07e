/*
 * Builds the JSON form of the alarm settings field by field; values go out as they stand, with no
 * rounding or check. Limit pairs a switch with its threshold for the high and low entries alike.
 */
#include "alarm/alarm_settings_json.h"

#include <QJsonArray>

namespace kelvora {

namespace {

QJsonObject Limit(bool on, double celsius) {
    // The threshold is given even while the switch is off, so a reader can still show it.
    return {{QStringLiteral("on"), on}, {QStringLiteral("celsius"), celsius}};
}

} // namespace

QJsonObject AlarmSettingsJson(const AlarmSettings& settings) {
    QJsonArray channels;
    for (std::size_t i = 0; i < settings.Channels.size(); ++i) {
        const AlarmSettings::Channel& c = settings.Channels[i];
        // Array index 0 is channel 1.
        channels.append(QJsonObject{{QStringLiteral("channel"), static_cast<int>(i) + 1},
                                    {QStringLiteral("high"), Limit(c.HighOn, c.High)},
                                    {QStringLiteral("low"), Limit(c.LowOn, c.Low)},
                                    {QStringLiteral("sensorOpen"), c.OpenOn}});
    }
    return {{QStringLiteral("channels"), channels},
            {QStringLiteral("hysteresis"), settings.Hysteresis},
            {QStringLiteral("reached"),
             QJsonObject{{QStringLiteral("on"), settings.ReachedOn},
                         {QStringLiteral("band"), settings.ReachedBand},
                         {QStringLiteral("seconds"), settings.ReachedSeconds}}},
            {QStringLiteral("linkLost"), settings.LinkLostOn},
            {QStringLiteral("notResponding"), settings.NotRespondingOn}};
}

} // namespace kelvora
