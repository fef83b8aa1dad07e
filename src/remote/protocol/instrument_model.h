#pragma once

#include "remote/protocol/settle_judge.h"
#include "run/run_snapshot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// What *IDN? names. A field left empty answers as "0".
struct InstrumentIdentity {
    std::string Manufacturer;
    // The model as the caption names it; "DEMO MODE" without a module.
    std::string Model;
    std::string Serial;
    // The program's version.
    std::string Version;
};

// Where a set-point program is, as PROGram:STATus? gives it.
struct ProgramReport {
    enum class Phase {
        Idle,    // IDLE
        Waiting, // WAITING: started, waiting for the module
        Running, // RUNNING
        Paused,  // PAUSED
    };
    Phase Is = Phase::Idle;
    // From 1; 0 when idle.
    int Step = 0;
    int Steps = 0;
    // Seconds left in the step and in the whole program; none while a wait
    // without a time-out makes it unknown.
    std::optional<std::int64_t> StepSecondsLeft;
    std::optional<std::int64_t> TotalSecondsLeft;
};

// Why a request was not carried out.
enum class RefusalReason {
    // The value or the file cannot be used (-224).
    InvalidValue,
    // Not possible in the present state: demo mode, no module, not running,
    // a program already under way (-221).
    SettingsConflict,
    // Kelvora is closing (-200).
    Closing,
    // Anything else, such as a program file with a fault (-200).
    Failed,
};

struct InstrumentRefusal {
    RefusalReason Reason = RefusalReason::Failed;
    // One sentence naming what is wrong.
    std::string Text;
};

// Whose a session is, for what its client may name.
enum class ClientReach {
    // The user's own tools, on the local socket: a program may be any file.
    Local,
    // A peer on the network (TCP, no authentication): a program is one of
    // the programs folder's, by name, and nothing it is told shows the file
    // system.
    Network,
};

// A program as PROGram:RUN gives it: by its file, for now the only way (a
// program sent inline would be another member).
struct ProgramRequest {
    // A relative name is one of the programs folder's; a Network client may
    // give nothing but a name there.
    std::string File;
    ClientReach From = ClientReach::Local;
};

// A request's ticket: its outcome later carries the same number.
using OperationTicket = std::uint64_t;

// How a set-point request ended.
struct SetPointOutcome {
    enum class Kind {
        // The frames went out.
        Sent,
        // Not taken: see Reason and Text.
        Refused,
        // Taken, then not sent (a later set point took its place, the module
        // went away, Kelvora closed): see Text.
        Dropped,
    };
    Kind Is = Kind::Sent;
    // Sent: the value the frames carry, in tenths of a degree.
    int SentTenths = 0;
    // Sent: the value asked for lay outside the limits and was clamped.
    bool Clamped = false;
    // Refused.
    RefusalReason Reason = RefusalReason::Failed;
    std::string Text;
};

// What an instrument session asks of the run beside its snapshot, which the
// session reads itself: who it is, the program's place and the default
// tolerance, and its requests. The server implements it over the run and its
// program runner; its calls return at once and never call back into a
// session.
class InstrumentModel {
public:
    virtual ~InstrumentModel() = default;

    virtual InstrumentIdentity Identity() const = 0;
    virtual ProgramReport Program() const = 0;
    // The band and time of the "set point reached" alarm, whether or not it
    // is on: a session's tolerance until its client sets one.
    virtual SettleCriteria DefaultTolerance() const = 0;

    // The Set action for `decimal`, a value in Celsius written as a plain
    // decimal ([-]digits[.digits][e[-]digits]) exactly as the client wrote
    // it, so it is rounded to tenths from its decimal form. Returns the
    // ticket; the outcome follows through InstrumentSession::OnSetPointOutcome.
    virtual OperationTicket StartSetPoint(const std::string& decimal) = 0;
    // Starts the program asked for; nothing when started.
    virtual std::optional<InstrumentRefusal> RunProgram(const ProgramRequest& request) = 0;
    // Stops the program that runs; its end action applies. Nothing when done.
    virtual std::optional<InstrumentRefusal> StopProgram() = 0;
};

} // namespace kelvora
