// ALARm over the run's alarm settings keeper: the settings as the queries
// give them, and a change made as the dialog and the web page make theirs.
#include "alarm/alarm_settings_keeper.h"
#include "remote/control_server.h"
#include "remote/run_instrument.h"

namespace kelvora {

namespace {

// Builds a change that holds just the one setting the command names, for ChangeAlarm to pass to
// the keeper. Each case fills its own fields from Value or On; the rest stay as a new
// AlarmSettingsChange has them.
AlarmSettingsChange ChangeOf(const AlarmCommand& command) {
    AlarmSettingsChange change;
    // Channel 2 picks index 1 and every other number index 0. The settings from Hysteresis on
    // belong to no channel and leave this reference unused.
    AlarmSettingsChange::Channel& channel = change.Channels[command.Channel == 2 ? 1 : 0];
    switch (command.Setting) {
    case AlarmSetting::High:
        // A threshold given turns its alarm on, as the dialog's field and
        // switch together would.
        channel.High = command.Value;
        channel.HighOn = true;
        break;
    case AlarmSetting::HighOn:
        channel.HighOn = command.On;
        break;
    case AlarmSetting::Low:
        channel.Low = command.Value;
        channel.LowOn = true;
        break;
    case AlarmSetting::LowOn:
        channel.LowOn = command.On;
        break;
    case AlarmSetting::OpenOn:
        channel.OpenOn = command.On;
        break;
    case AlarmSetting::Hysteresis:
        change.Hysteresis = command.Value;
        break;
    case AlarmSetting::ReachedOn:
        change.ReachedOn = command.On;
        break;
    case AlarmSetting::ReachedBand:
        change.ReachedBand = command.Value;
        break;
    case AlarmSetting::ReachedSeconds:
        change.ReachedSeconds = command.Value;
        break;
    case AlarmSetting::LinkLostOn:
        change.LinkLostOn = command.On;
        break;
    case AlarmSetting::NotRespondingOn:
        change.NotRespondingOn = command.On;
        break;
    }
    return change;
}

// Sorts a failed change into a SCPI code for ChangeAlarm. NotValid, None and a value outside the
// enumeration leave the switch and share IllegalParameterValue, so a refusal always gets a code.
int CodeOf(AlarmChangeFault fault) {
    switch (fault) {
    case AlarmChangeFault::OutOfRange:
        return scpi::DataOutOfRange;
    case AlarmChangeFault::Conflict:
        return scpi::SettingsConflict;
    case AlarmChangeFault::NotValid:
    case AlarmChangeFault::None:
        break;
    }
    return scpi::IllegalParameterValue;
}

} // namespace

// Without a keeper the report goes out as constructed; otherwise each value is copied, so a report
// does not follow later changes.
AlarmReport RunInstrument::Alarms() const {
    AlarmReport report;
    if (m_alarms == nullptr)
        return report;
    const AlarmSettings& settings = m_alarms->Settings();
    for (std::size_t i = 0; i < report.Channels.size(); ++i) {
        const AlarmSettings::Channel& from = settings.Channels[i];
        // The braces fill the report's channel by position, each switch before its threshold;
        // reordering its fields means reordering them here.
        report.Channels[i] = {from.HighOn, from.High, from.LowOn, from.Low, from.OpenOn};
    }
    report.Hysteresis = settings.Hysteresis;
    report.ReachedOn = settings.ReachedOn;
    report.ReachedBand = settings.ReachedBand;
    report.ReachedSeconds = settings.ReachedSeconds;
    report.LinkLostOn = settings.LinkLostOn;
    report.NotRespondingOn = settings.NotRespondingOn;
    return report;
}

std::optional<ScpiError> RunInstrument::ChangeAlarm(const AlarmCommand& command) {
    if (m_alarms == nullptr)
        return MakeScpiError(scpi::SettingsConflict, "no alarms are kept here");
    const AlarmChangeResult result = m_alarms->Change(ChangeOf(command));
    // Settings present means the change was taken; Fault and Problem are read only when it is
    // absent.
    if (result.Settings)
        return std::nullopt;
    return MakeScpiError(CodeOf(result.Fault), result.Problem);
}

void ControlServer::SetAlarmKeeper(AlarmSettingsKeeper* keeper) {
    // The old keeper lets go of this server before the pointer is replaced, or it would go on
    // calling OnAlarmSettings. Passing null only detaches, which the destructor uses.
    if (m_alarmKeeper != nullptr)
        m_alarmKeeper->RemoveListener(*this);
    m_alarmKeeper = keeper;
    m_instrument.SetAlarmKeeper(keeper);
    if (m_alarmKeeper != nullptr)
        m_alarmKeeper->AddListener(*this);
}

void ControlServer::OnAlarmSettings(const AlarmSettings& /*settings*/) {
    // The sessions read the settings as they answer; their registers and
    // default tolerance follow here.
    for (const QPointer<ControlConnection>& connection : Live())
        if (connection)
            connection->Session().OnModelChanged();
}

} // namespace kelvora
