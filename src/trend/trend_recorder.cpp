#include "trend/trend_recorder.h"

#include "log_format/log_events.h"
#include "run/module_run.h"
#include "trend/history_events.h"
#include "trend/trend_history.h"

#include <limits>

namespace kelvora {
namespace {

// What a reading puts on the trend: a fresh measurement, or a gap.
double Shown(const std::optional<Reading>& reading) {
    if (!reading || !reading->Measured())
        return std::numeric_limits<double>::quiet_NaN();
    return reading->Celsius;
}

} // namespace

TrendRecorder::TrendRecorder(ModuleRun& run, TrendHistory& history)
    : m_run(run), m_history(history), m_elapsed(run.Ticks()) {}

std::int64_t TrendRecorder::Place(std::int64_t utcMs) {
    const RunTimeLine::Time time = m_timeLine.Read(utcMs, m_elapsed.Now());
    if (time.SetBack)
        ApplyLogEvent(time.ShownMs, ParseLogEvent(ClockSetBackSentence(*time.SetBack)), m_history);
    return time.ShownMs;
}

std::int64_t TrendRecorder::Now() {
    return Place(m_run.Clock().UtcMs());
}

// Each event goes in as the log's line for it is read back, so a loaded log
// shows what the live trend shows.

void TrendRecorder::OnLinkLost(std::int64_t utcMs) {
    ApplyLogEvent(Place(utcMs), ParseLogEvent(LinkLostSentence), m_history);
}

void TrendRecorder::OnLinkBack(std::int64_t utcMs) {
    ApplyLogEvent(Place(utcMs), ParseLogEvent(LinkBackSentence), m_history);
}

void TrendRecorder::OnChannels(int count) {
    m_history.SetChannels(count);
}

void TrendRecorder::OnReadingsTaken(const std::optional<Reading>& channel1,
                                    const std::optional<Reading>& channel2) {
    const std::int64_t now = Now();
    NoteSetPoint(now);
    m_history.AddReadings(now, Shown(channel1), Shown(channel2));
}

void TrendRecorder::OnSetPointSent(const SetPoint& /*point*/) {
    NoteSetPoint(Now());
}

void TrendRecorder::OnRunEvent(const RunEvent& event) {
    const Announcer announcer =
        event.Source == RunEventSource::Alarm ? Announcer::Alarm : Announcer::Program;
    ApplyLogEvent(Now(), ParseLogEvent(AnnouncementSentence(announcer, event.Text)), m_history);
}

void TrendRecorder::NoteSetPoint(std::int64_t now) {
    if (const auto value = m_run.Snapshot().SetPointCelsius())
        m_history.SetSetPoint(now, *value);
}

} // namespace kelvora
