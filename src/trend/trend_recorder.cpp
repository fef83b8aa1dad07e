#include "trend/trend_recorder.h"

#include "log_format/log_events.h"
#include "run/module_run.h"
#include "trend/history_events.h"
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
    // As the log has it: lost once, however often the module is looked for.
    if (state == LinkState::Disconnected && !m_lost) {
        m_lost = true;
        ApplyLogEvent(m_clock(), ParseLogEvent(LinkLostSentence), m_history);
    }
}

void TrendRecorder::OnChannels(int count) {
    // The module opened again and answered the probe: back, as the log has it.
    if (m_lost) {
        m_lost = false;
        ApplyLogEvent(m_clock(), ParseLogEvent(LinkBackSentence), m_history);
    }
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
    // Read as the log's line will be read, so both show the same mark.
    const Announcer announcer =
        event.Source == RunEventSource::Alarm ? Announcer::Alarm : Announcer::Program;
    ApplyLogEvent(m_clock(), ParseLogEvent(AnnouncementSentence(announcer, event.Text)), m_history);
}

void TrendRecorder::NoteSetPoint(std::int64_t now) {
    if (const auto value = m_run.LastSetPoint())
        m_history.SetSetPoint(now, *value);
}

} // namespace kelvora
