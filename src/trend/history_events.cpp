/*
 * Turns one log event into at most one change of the history, so LogHistoryFill can pass on every
 * event that is not a reading without sorting them first.
 */
#include "trend/history_events.h"

#include "trend/trend_history.h"

namespace kelvora {

void ApplyLogEvent(std::int64_t timeMs, const LogEvent& event, TrendHistory& history) {
    switch (event.Kind) {
    case LogEventKind::LinkLost:
        history.LinkLost(timeMs);
        break;
    case LogEventKind::LinkBack:
        history.LinkBack(timeMs);
        break;
    case LogEventKind::RecordingStopped:
        history.AddGap(timeMs);
        break;
    case LogEventKind::AlarmRaised:
        history.AddMark(timeMs, TrendMarkKind::AlarmRaised, event.Text);
        break;
    case LogEventKind::AlarmCleared:
        history.AddMark(timeMs, TrendMarkKind::AlarmCleared, event.Text);
        break;
    case LogEventKind::Program:
        history.AddMark(timeMs, TrendMarkKind::ProgramStep, event.Text);
        break;
    case LogEventKind::ClockSetBack:
        // An event that carries no amount leaves no mark, as there is no span to show.
        if (event.SetBack)
            history.AddClockSetBack(timeMs, event.SetBack->ByMs(), event.Text);
        break;
    // Kinds without a case leave the history alone.
    default:
        break;
    }
}

} // namespace kelvora
