#pragma once

#include "controller/reading.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// Where a run stands with its module.
enum class LinkState {
    // Connecting and starting up (at program start or when the module came back).
    Starting,
    // Started up: polling, Set available.
    Running,
    // The module opened but its controller gives no temperature.
    NotResponding,
    // A limit reply was malformed: the start-up stopped, nothing is polled or set.
    StartUpFailed,
    // The module has gone (unplugged); the run waits for it to come back.
    Disconnected,
    // No module was found at program start.
    Demo,
    // The run has ended; the close-down went out when a module could hear it.
    Closed,
};

// Why a set point was sent.
enum class SetPointSource {
    // The first set point of the start-up.
    StartUp,
    // A Set: the operator's request, clamped to the limits.
    Request,
    // The last set point again, after the module came back.
    Reconnect,
    // A set-point program's: clamped like a Set, sent without its pause.
    Program,
};

struct SetPoint {
    SetPointSource Source = SetPointSource::Request;
    // What was asked for, and what goes to the module after clamping.
    double Typed = 0.0;
    double Value = 0.0;
    // The request's ticket (see ModuleRun::RequestSetPoint); 0 for the
    // start-up's and the reconnect's own.
    std::uint64_t Ticket = 0;
    bool Clamped() const { return Typed != Value; }
};

// The kinds of message the operator is shown, as the window's boxes have them.
enum class NoticeKind { Error, Information, Plain, Exception };

struct Notice {
    NoticeKind Kind = NoticeKind::Error;
    std::string Text;
    // The run waits until the operator has seen it (an error of a failing
    // exchange: polling holds meanwhile, so a lasting fault shows one box at a
    // time). A notice that does not hold must not stop the run: a window
    // shows it without waiting and may withdraw it later.
    bool Holds = true;
};

// Something that happened to the run beside its exchanges with the module:
// a set-point program's step, an alarm raised or cleared. Whoever drives it
// announces it through ModuleRun::Announce, so every observer (the log among
// them) hears of it in the run's order.
enum class RunEventSource { Program, Alarm };

struct RunEvent {
    RunEventSource Source = RunEventSource::Program;
    // One sentence for the operator and the log.
    std::string Text;
};

// Someone who follows a run: the window, a log, a remote client. Every
// callback comes on the run's thread as the event happens, in the order of
// the run's sequence; an observer may make requests of the run from inside
// one. The defaults ignore the event, so an observer overrides what it needs
// and reads anything else from the run itself.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    virtual void OnLinkState(LinkState /*state*/) {}
    // The window caption naming the module (its USB description), or demo mode.
    virtual void OnCaption(const std::string& /*caption*/) {}
    // How many channels answered the probe: 1 or 2.
    virtual void OnChannels(int /*count*/) {}
    // One channel's reading, as soon as it is shown.
    virtual void OnReading(const Reading& /*reading*/) {}
    // The readings of one exchange once it has ended (a poll, the start-up's
    // first reading, the one after a Set): a channel is empty when it showed
    // nothing (channel 2 of a one-channel module, a channel never read).
    virtual void OnReadingsTaken(const std::optional<Reading>& /*channel1*/,
                                 const std::optional<Reading>& /*channel2*/) {}
    // The module's set-point limits in degrees, as the run uses them.
    virtual void OnLimits(double /*minimum*/, double /*maximum*/) {}
    // A Set was accepted and its 2-second pause begins; the operator's value
    // is fixed from here on.
    virtual void OnSetPointPause(double /*typed*/) {}
    // A set point is about to go out (after clamping, for a Set).
    virtual void OnSetPointSending(const SetPoint& /*point*/) {}
    // The set point has gone out; `delivered` is false when the module went
    // away while it was being sent.
    virtual void OnSetPointDone(const SetPoint& /*point*/, bool /*delivered*/) {}
    // An accepted request that will not be sent after all: a later one took
    // its place, or the run could not act on it (closing, the module gone).
    virtual void OnSetPointDropped(std::uint64_t /*ticket*/, const std::string& /*reason*/) {}
    virtual void OnNotice(const Notice& /*notice*/) {}
    // The close-down went out (not in demo mode, not to a module that had gone).
    virtual void OnCloseDownSent() {}
    virtual void OnRunEvent(const RunEvent& /*event*/) {}
};

} // namespace kelvora
