#pragma once

#include "run/run_observer.h"

#include <string>

namespace kelvora {

// The sentences of the log's event column. Values carry one decimal and ".".
inline constexpr char RecordingStartedEvent[] = "recording started";
inline constexpr char RecordingStoppedEvent[] = "recording stopped";
inline constexpr char LinkBackEvent[] = "link back";
inline constexpr char LinkLostEvent[] = "link lost";
inline constexpr char NotRespondingEvent[] = "module not responding";
inline constexpr char CloseDownSentEvent[] = "close-down sent";

// The model as the caption names it: the caption without the application
// title, the blanks after it and a trailing "."; "unknown model" when empty.
std::string ModelFromCaption(const std::string& caption);
// "connected: <model>, serial S9040401, limits <min> to <max> °C"
std::string ConnectedEvent(const std::string& caption, double minimum, double maximum);
// "set point sent: 30.0 °C", "first set point sent: ...", "set point sent
// again: ...", with a note when it was clamped or did not arrive.
std::string SetPointSentEvent(const SetPoint& point, bool delivered);
std::string SensorOpenEvent(int channel);
std::string SensorBackEvent(int channel);
std::string NoReplyEvent(int channel);
// "shown: <text>" for a notice the operator was shown.
std::string ShownEvent(const std::string& text);

} // namespace kelvora
