#pragma once

#include "alarm_window/beep_notifier.h"

#include <QObject>
#include <QPointer>

namespace kelvora {

class AlarmDialog;
class AlarmEngine;
class TForm1;

// The alarms in the window: the context menu's "Alarms…" entry opens the
// dialog; what the operator accepts is remembered in the settings and takes
// effect at once. A raised alarm beeps.
class AlarmControl final : public QObject {
public:
    explicit AlarmControl(AlarmEngine& engine);
    ~AlarmControl() override;
    AlarmControl(const AlarmControl&) = delete;
    AlarmControl& operator=(const AlarmControl&) = delete;

    void AddMenuEntry(TForm1& window);
    // Opens the dialog over `window`, or brings the one open to the front.
    void OpenDialog(TForm1& window);

private:
    AlarmEngine& m_engine;
    BeepNotifier m_beep;
    QPointer<AlarmDialog> m_dialog;
};

} // namespace kelvora
