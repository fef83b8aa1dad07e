#pragma once

#include "log_format/log_events.h"
#include "run/run_observer.h"

#include <string>

namespace kelvora {

// The run's events in the log's sentences (log_format/log_events.h): what
// the run tells in its own types, put into the format's plain values.

// The model as the caption names it: the caption without the application
// title, the blanks after it and a trailing "."; "unknown model" when empty.
std::string ModelFromCaption(const std::string& caption);
// "connected: <model>, serial S9040401, limits <min> to <max> °C"
std::string ConnectedEvent(const std::string& caption, double minimum, double maximum);
// "set point sent: 30.0 °C", "first set point sent: ...", ... (see
// SetPointSentSentence).
std::string SetPointSentEvent(const SetPoint& point, bool delivered);
// An alarm's or a program's sentence, as it reads back as theirs.
std::string RunEventSentence(const RunEvent& event);
// Who announced a run event, in the format's words.
Announcer AnnouncerOf(RunEventSource source);

} // namespace kelvora
