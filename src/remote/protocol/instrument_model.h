#pragma once

#include "remote/protocol/settle_judge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// The link to the module, as STATus? names it.
enum class InstrumentLink {
    Starting,      // STARTING
    Running,       // RUNNING
    NotResponding, // NOT_RESPONDING: the module is there, its controller silent
    StartUpFailed, // START_UP_FAILED
    Disconnected,  // DISCONNECTED: the module has gone
    Demo,          // DEMO
    Closed,        // CLOSED
};

// A channel's last reading.
struct ChannelReading {
    enum class State {
        // Nothing read (no such channel, not yet, or not since the link came back).
        None,
        // A temperature in Celsius.
        Value,
        // The sensor reads open.
        SensorOpen,
    };
    State Is = State::None;
    double Celsius = 0;
    // Taken at the latest poll; a reading that is not fresh answers as none.
    bool Fresh = false;
};

// The module's set-point limits, in whole tenths of a degree as it has them.
struct TemperatureLimits {
    std::int64_t MinTenths = 0;
    std::int64_t MaxTenths = 0;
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

// Told how a set point ended, once, from the event loop after the call that
// asked for it has returned.
using SetPointDone = std::function<void(const SetPointOutcome&)>;

// What an instrument session reads and asks of the run. The server
// implements it over the run's snapshot and requests; its calls return at
// once and never call back into a session.
class InstrumentModel {
public:
    virtual ~InstrumentModel() = default;

    virtual InstrumentIdentity Identity() const = 0;
    virtual InstrumentLink Link() const = 0;
    // 1 or 2; 0 while not known.
    virtual int Channels() const = 0;
    // Channel 1 or 2.
    virtual ChannelReading Reading(int channel) const = 0;
    // The set point last sent, in the tenths of a degree its frames carried.
    virtual std::optional<std::int64_t> SetPointTenths() const = 0;
    virtual std::optional<TemperatureLimits> Limits() const = 0;
    // The tokens of the alarms active now, in their fixed order (HIGH1,
    // OPEN2, LINK_LOST); HIGHn, LOWn and OPENn count as questionable
    // temperatures.
    virtual std::vector<std::string> ActiveAlarms() const = 0;
    virtual ProgramReport Program() const = 0;
    // The band and time of the "set point reached" alarm, whether or not it
    // is on: a session's tolerance until its client sets one.
    virtual SettleCriteria DefaultTolerance() const = 0;

    // The Set action for `decimal`, a value in Celsius written as a plain
    // decimal ([-]digits[.digits][e[-]digits]) exactly as the client wrote
    // it, so it is rounded to tenths from its decimal form. Its outcome is
    // told to `done`.
    virtual void StartSetPoint(const std::string& decimal, SetPointDone done) = 0;
    // Starts the program asked for; nothing when started.
    virtual std::optional<InstrumentRefusal> RunProgram(const ProgramRequest& request) = 0;
    // Stops the program that runs; its end action applies. Nothing when done.
    virtual std::optional<InstrumentRefusal> StopProgram() = 0;
};

} // namespace kelvora
