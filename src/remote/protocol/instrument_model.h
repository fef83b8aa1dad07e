#pragma once

#include "remote/protocol/scpi_error.h"
#include "remote/protocol/settle_judge.h"
#include "run/run_snapshot.h"

#include <array>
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
    // As PROGram:NAME? gives it: the file as it was given (a local client's
    // or the window's may be a path), the name in the programs folder, or the
    // name a client defined it with. Empty when idle.
    std::string Name{};
    // As PROGram:STEP? gives it: the step's kind, the set point it goes to (a
    // ramp's target, the one a hold or a wait keeps) and its words.
    enum class Kind { None, Ramp, Hold, Wait };
    Kind StepKind = Kind::None;
    std::optional<double> StepTarget{};
    std::string StepText{};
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

// A program as PROGram:RUN gives it: by its file, or one the client sent
// (PROGram:DEFine).
struct ProgramRequest {
    // A relative name is one of the programs folder's; a Network client may
    // give nothing but a name there. With Text: the name it goes by.
    std::string File;
    ClientReach From = ClientReach::Local;
    // A program file's text, sent by the client: nothing of the file system
    // is named, so any client may.
    std::optional<std::string> Text{};
};

// The alarm settings as the ALARm queries give them: temperatures in °C,
// the time in seconds.
struct AlarmReport {
    struct Channel {
        bool HighOn = false;
        double High = 0.0;
        bool LowOn = false;
        double Low = 0.0;
        bool OpenOn = false;
    };
    std::array<Channel, 2> Channels{};
    double Hysteresis = 0.0;
    bool ReachedOn = false;
    double ReachedBand = 0.0;
    int ReachedSeconds = 0;
    bool LinkLostOn = false;
    bool NotRespondingOn = false;
};

// What an ALARm command sets.
enum class AlarmSetting {
    High,   // ALARm:HIGHn <°C>: the threshold, and the alarm on
    HighOn, // ALARm:HIGHn:STATe, ALARm:HIGHn OFF
    Low,
    LowOn,
    OpenOn,         // ALARm:OPENn[:STATe]
    Hysteresis,     // ALARm:HYSTeresis <°C>
    ReachedOn,      // ALARm:REAChed[:STATe]
    ReachedBand,    // ALARm:REAChed:BAND <°C>
    ReachedSeconds, // ALARm:REAChed:TIME <s>
    LinkLostOn,     // ALARm:LINK[:STATe]
    NotRespondingOn // ALARm:NRESponding[:STATe]
};

struct AlarmCommand {
    AlarmSetting Setting = AlarmSetting::High;
    // 1 or 2 for a channel's setting; 0 for the run's.
    int Channel = 0;
    // The number given, as the client wrote it (not checked for range, nor
    // for being finite: the model checks it as every other way in does).
    double Value = 0.0;
    // A switch's new position.
    bool On = false;
};

// The operator's set points ramping, as SOURce:TEMPerature:RAMP gives it:
// while on, a Set goes from the set point the module has to its target at
// this rate, as a program of one ramp.
struct RampReport {
    bool On = false;
    double RatePerMinute = 0.0;
    // A Set's ramp is under way: its target is not yet the set point, so
    // nothing has settled at it.
    bool Ramping = false;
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
    // Where the program is, without the rest of its report: what the
    // session's registers follow on every reading.
    virtual ProgramReport::Phase ProgramPhase() const = 0;
    // The band and time of the "set point reached" alarm, whether or not it
    // is on: a session's tolerance until its client sets one.
    virtual SettleCriteria DefaultTolerance() const = 0;

    // The Set action for a set point in tenths, as the session read it from
    // the client's decimal (controller/text_conversion.h) or took it from a
    // limit. The run's outcome is told to `done`, from the event loop after
    // this returned.
    virtual void StartSetPoint(std::int64_t tenths, RequestDone done) = 0;
    // Starts the program asked for; nothing when started, else the error for
    // the queue: -224 for a name that cannot be used, -221 while another
    // program is under way, -200 for anything else (a program file with a
    // fault).
    virtual std::optional<ScpiError> RunProgram(const ProgramRequest& request) = 0;
    // Reads a program the client sent (a request with Text) as RunProgram
    // would, and starts nothing: nothing when it would run, else -224 with
    // the file's fault or why the name cannot be used.
    virtual std::optional<ScpiError> CheckProgram(const ProgramRequest& request) = 0;
    // Stops the program that runs; its end action applies. Nothing when done,
    // else the error for the queue.
    virtual std::optional<ScpiError> StopProgram() = 0;

    virtual RampReport Ramp() const = 0;
    // Changes the ramp's rate in °C/min or its state, for every way in at
    // once. Nothing when done, else the error for the queue: -222 for a
    // rate out of range, its detail the range.
    virtual std::optional<ScpiError> ChangeRamp(std::optional<double> ratePerMinute,
                                                std::optional<bool> on) = 0;

    // The alarm settings in force.
    virtual AlarmReport Alarms() const = 0;
    // Changes one alarm setting at once. Nothing when done, else the error
    // for the queue: -222 for a value out of range, -224 for one that is no
    // valid value, -221 for one that does not fit the other settings, its
    // detail the sentence that every other way of setting the alarms gives.
    virtual std::optional<ScpiError> ChangeAlarm(const AlarmCommand& command) = 0;
};

} // namespace kelvora
