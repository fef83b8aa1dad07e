#include "trend/trend_recorder.h"

#include "run/module_run.h"
#include "trend/trend_history.h"

#include <QDateTime>

#include <limits>

namespace kelvora {
namespace {

// What a reading puts on the trend: a fresh measurement, or a gap.
double Shown(const std::optional<Reading>& reading) {
    if (!reading || reading->SensorOpen || !reading->Fresh)
        return std::numeric_limits<double>::quiet_NaN();
    return reading->Celsius;
}

} // namespace

std::int64_t TrendRecorder::SystemClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

TrendRecorder::TrendRecorder(const ModuleRun& run, TrendHistory& history, WallClock clock)
    : m_run(run), m_history(history), m_clock(std::move(clock)) {}

void TrendRecorder::OnLinkState(LinkState state) {
    if (state == LinkState::Disconnected && !m_lost) {
        m_lost = true;
        m_history.LinkLost(m_clock());
    } else if (m_lost && state != LinkState::Disconnected && state != LinkState::Closed) {
        // The module is there again: the start-up after its return begins.
        m_lost = false;
        m_history.LinkBack(m_clock());
    }
}

void TrendRecorder::OnChannels(int count) {
    m_history.SetChannels(count);
}

void TrendRecorder::OnReadingsTaken(const std::optional<Reading>& channel1,
                                    const std::optional<Reading>& channel2) {
    const std::int64_t now = m_clock();
    NoteSetPoint(now);
    m_history.AddReadings(now, Shown(channel1), Shown(channel2));
}

void TrendRecorder::OnSetPointDone(const SetPoint& /*point*/, bool /*delivered*/) {
    NoteSetPoint(m_clock());
}

void TrendRecorder::OnRunEvent(const RunEvent& event) {
    if (event.Source == RunEventSource::Alarm)
        m_history.AddAlarmMark(m_clock(), event.Text);
}

void TrendRecorder::NoteSetPoint(std::int64_t now) {
    if (const auto value = m_run.LastSetPoint())
        m_history.SetSetPoint(now, *value);
}

} // namespace kelvora
