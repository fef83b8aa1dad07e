/*
 * Runs a change through check, engine, save and listeners in that order. The settings live in the
 * engine alone; the keeper holds no copy and reads them from there each time.
 */
#include "alarm/alarm_settings_keeper.h"

#include "alarm/alarm_engine.h"

#include <algorithm>

namespace kelvora {

AlarmSettingsKeeper::AlarmSettingsKeeper(AlarmEngine& engine,
                                         std::function<void(const AlarmSettings&)> save)
    : m_engine(engine), m_save(std::move(save)) {}

const AlarmSettings& AlarmSettingsKeeper::Settings() const {
    return m_engine.Settings();
}

AlarmChangeResult AlarmSettingsKeeper::Change(const AlarmSettingsChange& change) {
    AlarmChangeResult result = ApplyAlarmChange(m_engine.Settings(), change);
    // An unchanged result still goes back with its settings and no fault, as a success.
    if (!result.Settings || *result.Settings == m_engine.Settings())
        return result;
    // In force first, so an alarm turned off has cleared before anyone
    // shows the new settings.
    m_engine.Configure(*result.Settings);
    if (m_save)
        m_save(*result.Settings);
    // A copy, since a listener may add or remove listeners during its call. One removed meanwhile
    // is skipped; one added waits for the next change.
    const std::vector<AlarmSettingsListener*> listeners = m_listeners;
    for (AlarmSettingsListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnAlarmSettings(m_engine.Settings());
    return result;
}

void AlarmSettingsKeeper::AddListener(AlarmSettingsListener& listener) {
    m_listeners.push_back(&listener);
}

void AlarmSettingsKeeper::RemoveListener(AlarmSettingsListener& listener) {
    std::erase(m_listeners, &listener);
}

} // namespace kelvora
