#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvora {

enum class CliCommand { Read, Set, Status, Watch, Wait, HttpUrl, PrometheusTargets, Alarm };

struct CliOptions {
    CliCommand Command = CliCommand::Read;
    // The set point as typed, for Set; the alarm setting's value, for Alarm.
    QString Value;
    // Alarm: the setting to change (high, low, sensor-open, link-lost,
    // not-responding, reached, reached-band, reached-time, hysteresis);
    // empty to list them all.
    QString AlarmSetting;
    // Alarm: the channel of high, low and sensor-open, 1 or 2; 0 when not
    // given (channel 1).
    int Channel = 0;
    // Set: wait until settled afterwards, as Wait does.
    bool WaitSettled = false;
    // PrometheusTargets: the file kept up to date as runs come and go;
    // empty: print the targets once.
    QString WatchFile;
    // How long Wait (and Set with WaitSettled) waits; none: for ever.
    std::optional<double> TimeoutSeconds;
    bool Json = false;
    // The Kelvora whose run is named NAME (by --name, or after its module's
    // USB port); empty: the one without a name.
    QString Name;
};

// The command line read. When the program should stop at once (--help,
// --version, a usage error), ExitCode is set and Message holds what to print
// (on standard error when the code is not 0).
struct CliCommandLine {
    CliOptions Parsed;
    std::optional<int> ExitCode;
    QString Message;
};

// A negative set point (`set -5`, `alarm low -5`) is a value, not an option.
CliCommandLine ParseCliCommandLine(const QStringList& arguments);

} // namespace kelvora
