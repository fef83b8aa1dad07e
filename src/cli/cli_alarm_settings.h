#pragma once

#include <QString>
#include <QStringList>

namespace kelvora {

// A setting `kelvora-cli alarm SETTING VALUE` changes: its name on the
// command line, the ALARm header it goes out as, and what it takes.
struct CliAlarmSetting {
    const char* Name;
    // Without the channel's suffix, which PerChannel settings add.
    const char* Header;
    bool PerChannel;
    // A limit takes a temperature, or on/off for its :STATe.
    enum class Takes { Limit, Switch, Number } Value;
    // A value it takes, for a usage message.
    const char* Example;
};

// The setting of that name, or none.
const CliAlarmSetting* FindCliAlarmSetting(const QString& name);
// The names of every setting, in the order a usage message lists them.
QStringList CliAlarmSettingNames();

} // namespace kelvora
