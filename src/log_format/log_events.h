#pragma once

#include "log_format/run_time_line.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The sentences of the log's event column, built here and read back here,
// so that the writer and every reader agree. Values carry one decimal and ".".
inline constexpr char RecordingStartedSentence[] = "recording started";
inline constexpr char RecordingStoppedSentence[] = "recording stopped";
inline constexpr char LinkLostSentence[] = "link lost";
inline constexpr char LinkBackSentence[] = "link back";
inline constexpr char NotRespondingSentence[] = "module not responding";
inline constexpr char CloseDownSentSentence[] = "close-down sent";

// "connected: <model>, serial <serial>, limits <min> to <max> °C"
std::string ConnectedSentence(const std::string& model, const std::string& serial, double minimum,
                              double maximum);

// Why a set point went out.
enum class SetPointOrigin { StartUp, Request, Reconnect, Program };

struct SetPointSent {
    SetPointOrigin Origin = SetPointOrigin::Request;
    // What went to the module, and what was asked for (typed, last sent,
    // planned) before clamping.
    double Value = 0.0;
    double Asked = 0.0;
    // False when the module went away while it was being sent.
    bool Delivered = true;
};
// "set point sent: 30.0 °C", "first set point sent: ...", "set point sent
// again: ...", "program set point sent: ...", with a note when it was
// clamped and when it was not delivered.
std::string SetPointSentSentence(const SetPointSent& sent);

std::string SensorOpenSentence(int channel);
std::string SensorBackSentence(int channel);
std::string NoReplySentence(int channel);
// "shown: <text>" for a notice the operator was shown.
std::string ShownSentence(const std::string& text);

// "wall clock set back from 2026-12-14T10:30:02.000Z to
// 2026-12-14T09:30:02.000Z": what it would have read had it run on, and
// what it read (see RunTimeLine); the line's own time is the second.
std::string ClockSetBackSentence(const ClockSetBack& step);

// Who announced something that happened beside the exchanges.
enum class Announcer { Alarm, Program };
// An announcement as the log holds it: on one line, and starting as its
// announcer's sentences do ("Alarm: ", "Alarm cleared: ", "program "), so
// that it reads back as the announcer's. The alarms' and programs' own
// sentences already do and stay as they are.
std::string AnnouncementSentence(Announcer announcer, std::string_view text);

// An event sentence read back.
enum class LogEventKind {
    // No event: the line is a reading.
    Reading,
    RecordingStarted,
    RecordingStopped,
    Connected,
    SetPointSent,
    SensorOpen,
    SensorBack,
    NoReply,
    NotResponding,
    LinkLost,
    LinkBack,
    CloseDownSent,
    Shown,
    AlarmRaised,
    AlarmCleared,
    // A set-point program's step, start, pause, resume, stop or end.
    Program,
    // The wall clock set back.
    ClockSetBack,
    // A sentence of no kind known here.
    Other,
};

struct LogEvent {
    LogEventKind Kind = LogEventKind::Reading;
    // SensorOpen, SensorBack, NoReply: the channel.
    int Channel = 0;
    // SetPointSent: why and what, and whether it arrived.
    std::optional<SetPointOrigin> Origin;
    std::optional<double> Value;
    bool Delivered = true;
    // ClockSetBack: from when to when.
    std::optional<ClockSetBack> SetBack;
    // The sentence whole.
    std::string Text;

    bool operator==(const LogEvent&) const = default;
};

// What an event cell says; an empty one is a reading. Anything may come
// (a log is read from outside): what is not one of the sentences above is
// Other, with its text.
LogEvent ParseLogEvent(std::string_view text);

} // namespace kelvora
