#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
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
    // A Set: the operator's request (the window, a script, a broker, the
    // web page), clamped to the limits.
    Request,
    // The last set point again, after the module came back.
    Reconnect,
    // A set-point program's: clamped like a Set, sent without its pause.
    Program,
};

// A set point on its way to the module. Values are whole tenths of a degree:
// what the frames carry is exactly what every observer shows.
struct SetPoint {
    SetPointSource Source = SetPointSource::Request;
    // What was asked for, in the tenths its entry read.
    std::int64_t RequestedTenths = 0;
    // What goes to the module, after clamping to the limits.
    std::int64_t Tenths = 0;
    // The request's ticket; 0 for the start-up's and the reconnect's own.
    std::uint64_t Ticket = 0;

    double Celsius() const { return static_cast<double>(Tenths) / 10.0; }
    bool Clamped() const { return RequestedTenths != Tenths; }
};

// How a request ended; every ticket ends exactly once.
enum class RequestResult {
    // Done: a set point's frames went out (Point says what they carried), the
    // close-down was sent or the run closed.
    Sent,
    // Not taken on at all (Refusal says why).
    Refused,
    // Taken on, then given up: a later request took its place, the run
    // closed, or the module went away while it was sent (Point then says
    // what was on its way; it goes out again when the module is back).
    Dropped,
};

enum class Refusal {
    None,
    // The run cannot take it now: demo mode, the module away or silent,
    // still starting up.
    NotRunning,
    // The run is closing or closed.
    Closing,
};

struct RequestOutcome {
    std::uint64_t Ticket = 0;
    RequestResult Result = RequestResult::Sent;
    Refusal Reason = Refusal::None;
    // Why it was refused or dropped, in a sentence for the operator.
    std::string Text;
    std::optional<SetPoint> Point;
};

// What a request carries to tell the one who asked how it ended: called
// exactly once, from the event loop after the request has returned (never
// inside it). A run destroyed first calls nothing.
using RequestDone = std::function<void(const RequestOutcome&)>;

// Held by whoever asks a run for something, for as long as it lives: a
// completion made through Guard() does nothing once it has gone, so a request
// may outlive the one who asked (a client that left, a bridge torn down), and
// nothing the second time it is called.
class RequesterLife {
public:
    template <typename Told> RequestDone Guard(Told told) const {
        return [alive = std::weak_ptr<const bool>(m_alive), told = std::move(told),
                said = false](const RequestOutcome& outcome) mutable {
            if (!std::exchange(said, true) && alive.lock())
                told(outcome);
        };
    }

private:
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// The kinds of message the operator is shown, as the window's boxes have them.
enum class NoticeKind { Error, Information, Plain, Exception };

struct Notice {
    NoticeKind Kind = NoticeKind::Error;
    std::string Text;
    // The run holds until the operator has seen it: an error of a failing
    // exchange, so a lasting fault shows one box at a time. The window
    // answers with ModuleRun::Acknowledge(Id); a run without a window does
    // not hold. A notice that does not hold must not stop the run: a window
    // shows it without waiting and may withdraw it later.
    bool Holds = true;
    std::uint64_t Id = 0;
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

} // namespace kelvora
