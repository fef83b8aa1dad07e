/*
 * Looks up alarm settings in one table, which ties a command-line name to its header, the kind of
 * value and an example. The option parser and the alarm command both search it, so a name one
 * accepts is known to the other.
 */
#include "cli/cli_alarm_settings.h"

namespace kelvora {

namespace {

using Takes = CliAlarmSetting::Takes;

constexpr CliAlarmSetting Settings[] = {
    {"high", "ALAR:HIGH", true, Takes::Limit, "40"},
    {"low", "ALAR:LOW", true, Takes::Limit, "5"},
    {"sensor-open", "ALAR:OPEN", true, Takes::Switch, "on"},
    {"link-lost", "ALAR:LINK", false, Takes::Switch, "on"},
    {"not-responding", "ALAR:NRES", false, Takes::Switch, "on"},
    {"reached", "ALAR:REAC", false, Takes::Switch, "on"},
    {"reached-band", "ALAR:REAC:BAND", false, Takes::Number, "0.5"},
    {"reached-time", "ALAR:REAC:TIME", false, Takes::Number, "60"},
    {"hysteresis", "ALAR:HYST", false, Takes::Number, "0.5"},
};

} // namespace

// Case counts. The result points into the static table: it stays valid and is not the caller's to
// delete.
const CliAlarmSetting* FindCliAlarmSetting(const QString& name) {
    for (const CliAlarmSetting& setting : Settings)
        if (name == QLatin1StringView(setting.Name))
            return &setting;
    return nullptr;
}

QStringList CliAlarmSettingNames() {
    QStringList names;
    for (const CliAlarmSetting& setting : Settings)
        names << QString::fromLatin1(setting.Name);
    return names;
}

} // namespace kelvora
