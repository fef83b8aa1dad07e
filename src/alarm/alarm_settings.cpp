/*
 * Loads the alarm settings from a QSettings store and saves them under the same keys. Loading
 * starts from a default AlarmSettings, and Reader overwrites a field only when its key holds a
 * good value: a missing key is passed over silently, a bad one is reported. The key names are
 * spelled out in both the load and the save function, so a change to one must be made in the
 * other.
 */
#include "alarm/alarm_settings.h"

#include <QSettings>

#include <cmath>

namespace kelvora {

namespace {

// Channel 2 with "high_on" gives "alarms/channel2/high_on". Stored settings are found by these
// names, so renaming one makes an existing file fall back to the default.
QString ChannelKey(int channel, const char* name) {
    return QStringLiteral("alarms/channel%1/%2").arg(channel).arg(QLatin1String(name));
}

QString RunKey(const char* name) {
    return QStringLiteral("alarms/%1").arg(QLatin1String(name));
}

// The file is the operator's, but anyone may have edited it: each value is
// read strictly, and a bad one keeps the default with a sentence saying so.
class Reader {
public:
    Reader(QSettings& settings, QStringList* problems)
        : m_settings(settings), m_problems(problems) {}

    void Flag(const QString& key, bool& value) {
        if (!m_settings.contains(key))
            return;
        // Case and outer spaces don't matter, so " TRUE " is read; "yes" is reported and leaves
        // the value as it was.
        const QString text = m_settings.value(key).toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            value = true;
        else if (text == QLatin1String("false") || text == QLatin1String("0"))
            value = false;
        else
            Problem(key, QStringLiteral("is not true or false"));
    }

    // True when the key gave the value.
    bool Number(const QString& key, double& value, double minimum, double maximum) {
        if (!m_settings.contains(key))
            return false;
        bool ok = false;
        const double read = m_settings.value(key).toString().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(read)) {
            Problem(key, QStringLiteral("is not a number"));
            return false;
        }
        if (read < minimum || read > maximum) {
            Problem(key, QStringLiteral("is not between %1 and %2").arg(minimum).arg(maximum));
            return false;
        }
        value = read;
        return true;
    }

    // Stricter than Number: "60.0" is refused, and so is a number too big for an int, with the
    // same sentence.
    void Whole(const QString& key, int& value, int minimum, int maximum) {
        if (!m_settings.contains(key))
            return;
        bool ok = false;
        const int read = m_settings.value(key).toString().trimmed().toInt(&ok);
        if (!ok)
            Problem(key, QStringLiteral("is not a whole number"));
        else if (read < minimum || read > maximum)
            Problem(key, QStringLiteral("is not between %1 and %2").arg(minimum).arg(maximum));
        else
            value = read;
    }

    // A limit and its switch: a threshold given without the switch turns
    // the limit on, as the operator who wrote it meant.
    void Limit(const QString& onKey, bool& on, const QString& key, double& value) {
        Flag(onKey, on);
        // Number stands first so that the threshold is read even when the switch is given. A valid
        // high of 80 without high_on turns the limit on; with high_on false, 80 is kept and the
        // limit stays off. A refused threshold turns nothing on.
        if (Number(key, value, alarm_range::MinCelsius, alarm_range::MaxCelsius) &&
            !m_settings.contains(onKey))
            on = true;
    }

private:
    // With no list to fill, a bad value is passed over silently. The three texts go into one arg
    // call, so a "%3" inside the operator's value is shown as it is and not replaced.
    void Problem(const QString& key, const QString& what) {
        if (m_problems != nullptr)
            m_problems->append(QStringLiteral("The setting %1 (\"%2\") %3; its default is used.")
                                   .arg(key, m_settings.value(key).toString(), what));
    }

    QSettings& m_settings;
    QStringList* m_problems;
};

} // namespace

// Sentences are added to the end of `problems`, which may be null and isn't emptied first.
AlarmSettings LoadAlarmSettings(QSettings& settings, QStringList* problems) {
    using namespace alarm_range;
    AlarmSettings alarms;
    Reader read(settings, problems);
    for (int channel = 1; channel <= 2; ++channel) {
        AlarmSettings::Channel& c = alarms.Channels[static_cast<std::size_t>(channel - 1)];
        read.Limit(ChannelKey(channel, "high_on"), c.HighOn, ChannelKey(channel, "high"), c.High);
        read.Limit(ChannelKey(channel, "low_on"), c.LowOn, ChannelKey(channel, "low"), c.Low);
        read.Flag(ChannelKey(channel, "open_on"), c.OpenOn);
    }
    // The result is ignored here, since no switch depends on whether the key was given.
    read.Number(RunKey("hysteresis"), alarms.Hysteresis, 0.0, MaxHysteresis);
    read.Flag(RunKey("reached_on"), alarms.ReachedOn);
    read.Number(RunKey("reached_band"), alarms.ReachedBand, MinBand, MaxBand);
    read.Whole(RunKey("reached_seconds"), alarms.ReachedSeconds, MinSeconds, MaxSeconds);
    read.Flag(RunKey("link_lost_on"), alarms.LinkLostOn);
    read.Flag(RunKey("not_responding_on"), alarms.NotRespondingOn);
    return alarms;
}

void SaveAlarmSettings(QSettings& settings, const AlarmSettings& alarms) {
    for (int channel = 1; channel <= 2; ++channel) {
        const AlarmSettings::Channel& c = alarms.Channels[static_cast<std::size_t>(channel - 1)];
        // The switch is written even when it is off. Without it, the saved threshold would turn
        // the limit on at the next load.
        settings.setValue(ChannelKey(channel, "high_on"), c.HighOn);
        settings.setValue(ChannelKey(channel, "high"), c.High);
        settings.setValue(ChannelKey(channel, "low_on"), c.LowOn);
        settings.setValue(ChannelKey(channel, "low"), c.Low);
        settings.setValue(ChannelKey(channel, "open_on"), c.OpenOn);
    }
    settings.setValue(RunKey("hysteresis"), alarms.Hysteresis);
    settings.setValue(RunKey("reached_on"), alarms.ReachedOn);
    settings.setValue(RunKey("reached_band"), alarms.ReachedBand);
    settings.setValue(RunKey("reached_seconds"), alarms.ReachedSeconds);
    settings.setValue(RunKey("link_lost_on"), alarms.LinkLostOn);
    settings.setValue(RunKey("not_responding_on"), alarms.NotRespondingOn);
    // Writes to the store now instead of at some later moment. A failure isn't returned; QSettings
    // keeps it in status().
    settings.sync();
}

} // namespace kelvora
