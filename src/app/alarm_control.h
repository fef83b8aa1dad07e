#pragma once

#include "alarm/alarm_settings_keeper.h"
#include "alarm_window/alarm_dialog.h"
#include "alarm_window/beep_notifier.h"

#include <QObject>
#include <QPointer>

namespace kelvora {

class TForm1;

// The alarms in the window: the context menu's "Alarms…" entry opens the
// dialog, whose OK goes through the keeper (checked, in force, saved; a
// refusal shows in the dialog), and which follows the changes made elsewhere
// while it is open. A raised alarm beeps.
class AlarmControl final : public QObject, private AlarmSettingsListener {
public:
    explicit AlarmControl(AlarmSettingsKeeper& keeper);
    ~AlarmControl() override;
    AlarmControl(const AlarmControl&) = delete;
    AlarmControl& operator=(const AlarmControl&) = delete;

    void AddMenuEntry(TForm1& window);
    // Opens the dialog over `window`, or brings the one open to the front.
    void OpenDialog(TForm1& window);
    void OnAlarmSettings(const AlarmSettings& settings) override;

private:
    AlarmSettingsKeeper& m_keeper;
    BeepNotifier m_beep;
    QPointer<AlarmDialog> m_dialog;
};

} // namespace kelvora
