#pragma once

#include "log_format/log_events.h"

#include <cstdint>

namespace kelvora {

class TrendHistory;

// What an event of a run's log puts on a trend history, the same for a live
// run and for its log read back: a link lost starts a shaded period and
// breaks the lines, its return ends the period, a recording that stopped
// breaks the lines, alarms raised or cleared and a program's steps are
// marks, and so is a wall clock set back. Other events put nothing there.
// `timeMs` is on the run's time line (RunTimeLine).
void ApplyLogEvent(std::int64_t timeMs, const LogEvent& event, TrendHistory& history);

} // namespace kelvora
