#pragma once

#include "alarm/alarm_settings_change.h"

#include <functional>
#include <vector>

namespace kelvora {

class AlarmEngine;

// Someone who shows the alarm settings and is told when they change: the
// dialog while it is open, the web page, MQTT, the control sessions. A
// listener must not change the settings from inside its call.
class AlarmSettingsListener {
public:
    virtual ~AlarmSettingsListener() = default;
    virtual void OnAlarmSettings(const AlarmSettings& settings) = 0;
};

// The one way the alarm settings change while a run goes on, whoever asks
// (the dialog, a control client, the web page): the change is checked
// (ApplyAlarmChange), put in force in the engine, saved, and told to every
// listener; a refused one changes nothing and says why.
class AlarmSettingsKeeper {
public:
    // `save` keeps settings that took effect (the settings file); none when
    // null. The engine must outlive the keeper.
    AlarmSettingsKeeper(AlarmEngine& engine, std::function<void(const AlarmSettings&)> save);
    AlarmSettingsKeeper(const AlarmSettingsKeeper&) = delete;
    AlarmSettingsKeeper& operator=(const AlarmSettingsKeeper&) = delete;

    const AlarmSettings& Settings() const;
    AlarmEngine& Engine() { return m_engine; }

    // The change in force, or its fault and sentence with nothing changed.
    // A change that leaves the settings as they are is neither saved nor
    // told.
    AlarmChangeResult Change(const AlarmSettingsChange& change);

    // Listeners are told in the order added; each must outlive the keeper
    // or be removed.
    void AddListener(AlarmSettingsListener& listener);
    void RemoveListener(AlarmSettingsListener& listener);

private:
    AlarmEngine& m_engine;
    std::function<void(const AlarmSettings&)> m_save;
    std::vector<AlarmSettingsListener*> m_listeners;
};

} // namespace kelvora
