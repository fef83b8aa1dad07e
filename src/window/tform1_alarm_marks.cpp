// TForm1 marking the alarms active now: the display of a channel in alarm and
// the caption naming the alarm. With none active the window is as designed.
#include "window/tform1.h"

#include <algorithm>

namespace kelvora {

namespace {

constexpr char ReachedToken[] = "REACHED";

std::string Described(const ActiveAlarm& alarm) {
    if (alarm.Channel <= 0)
        return alarm.Name;
    return alarm.Name + ", channel " + std::to_string(alarm.Channel);
}

} // namespace

void TForm1::OnSnapshot(const RunSnapshot& now) {
    // The program's set point is grey while it runs, and the operator's red
    // once it has ended.
    if (now.Program.State == ProgramPlace::Phase::Idle)
        ShowFieldAsProgram(false);
    if (now.Alarms == m_alarms)
        return;
    m_alarms = now.Alarms;
    ShowDisplayLooks();
    UpdateCaption();
}

std::vector<const ActiveAlarm*> TForm1::AlarmsOf(int channel) const {
    std::vector<const ActiveAlarm*> alarms;
    for (const ActiveAlarm& alarm : m_alarms)
        if (alarm.Channel == channel)
            alarms.push_back(&alarm);
    return alarms;
}

std::string TForm1::AlarmCaption() const {
    if (m_alarms.empty())
        return {};
    // The set point reached is news, not trouble: any other alarm goes first.
    const auto named = std::find_if(m_alarms.begin(), m_alarms.end(),
                                    [](const ActiveAlarm& a) { return a.Token != ReachedToken; });
    const ActiveAlarm& first = named != m_alarms.end() ? *named : m_alarms.front();
    std::string caption = " - " + Described(first);
    if (m_alarms.size() > 1)
        caption += " (+" + std::to_string(m_alarms.size() - 1) + " more)";
    return caption;
}

} // namespace kelvora
