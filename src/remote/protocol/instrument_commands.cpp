// What each command and query does, and the checks on its parameters.
#include "controller/text_conversion.h"
#include "remote/protocol/instrument_session.h"

#include "remote/protocol/scpi_block.h"
#include "remote/protocol/scpi_headers.h"
#include "remote/protocol/scpi_parameters.h"
#include "remote/protocol/scpi_response.h"
#include "remote/protocol/utf8_text.h"

#include <cmath>

namespace kelvora {

namespace {

using C = ScpiCommand;
using Kind = ScpiParameter::Kind;

// How long a field of *IDN? or an alarm token may be.
constexpr std::size_t MaxFieldBytes = 64;
// What a program sent without a name goes by.
constexpr char DefinedProgramName[] = "defined program";
// The SCPI version the commands follow, for SYSTem:VERSion?.
constexpr char ScpiVersion[] = "1999.0";
// The tolerance a client may set.
constexpr double MaxBand = 100.0;
// One day. Tolerance converts the time to milliseconds, so the longest hold it stores is
// 86,400,000 ms.
constexpr double MaxHoldSeconds = 86'400.0;

// MINimum or MAXimum, in either form.
enum class Bound { None, Minimum, Maximum };

// Only an unquoted word can be a bound: a quoted "MIN" is a string and gives None, as do a number
// and a partial spelling such as MINI. Callers take None to mean "not a bound" and choose the
// error themselves.
Bound BoundWord(const ScpiParameter& parameter) {
    if (parameter.Is != Kind::Word)
        return Bound::None;
    if (SameUpper("MIN", parameter.Written) || SameUpper("MINIMUM", parameter.Written))
        return Bound::Minimum;
    if (SameUpper("MAX", parameter.Written) || SameUpper("MAXIMUM", parameter.Written))
        return Bound::Maximum;
    return Bound::None;
}

// A text fit to stand between the commas and semicolons of a response.
std::string Field(std::string_view text) {
    // Unprintable text is dealt with first, then the separators and quotes, then the outer blanks,
    // and the length comes last. A token "A;B" becomes "A B", so it cannot split a response into
    // extra fields.
    std::string field = PrintableUtf8(text);
    for (char& c : field)
        if (c == ',' || c == ';' || c == '"' || c == '\'')
            c = ' ';
    const std::size_t first = field.find_first_not_of(' ');
    // Nothing but blanks is left, or the text was empty. The "0" keeps the field's place between
    // the commas. Past this point a non-blank character exists, so the search for the last one
    // below cannot fail.
    if (first == std::string::npos)
        return "0";
    field.erase(0, first);
    field.erase(field.find_last_not_of(' ') + 1);
    return CutUtf8(field, MaxFieldBytes);
}

// Four fields and three commas, whatever the identity holds: an empty serial gives
// "maker,model,0,version". The commas are added after Field has cleaned each part, so they are the
// only ones.
std::string IdentityResponse(const InstrumentIdentity& identity) {
    return Field(identity.Manufacturer) + "," + Field(identity.Model) + "," +
           Field(identity.Serial) + "," + Field(identity.Version);
}

// The tokens are part of what clients read, both in the link query and in the error text of
// Measure, so renaming one changes the protocol.
const char* LinkToken(LinkState link) {
    switch (link) {
    case LinkState::Starting:
        return "STARTING";
    case LinkState::Running:
        return "RUNNING";
    case LinkState::NotResponding:
        return "NOT_RESPONDING";
    case LinkState::StartUpFailed:
        return "START_UP_FAILED";
    case LinkState::Disconnected:
        return "DISCONNECTED";
    case LinkState::Demo:
        return "DEMO";
    case LinkState::Closed:
        return "CLOSED";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // that checks enum switches can point out a state added without a token.
    return "STARTING";
}

// <phase>,<step>,<steps>,<s left in the step>,<s left in all>; -1 where a
// wait makes the time unknown.
std::string ProgramResponse(const ProgramReport& report) {
    // Turns an unknown time into -1, so that the count of fields stays the same. Step 2 of 5 with
    // 30 s left and an unknown total reads "RUNNING,2,5,30,-1".
    const auto seconds = [](const std::optional<std::int64_t>& left) {
        return left ? std::to_string(*left) : std::string("-1");
    };
    std::string phase;
    switch (report.Is) {
    // Idle returns a fixed text because its times are unset in the report and would otherwise come
    // out as -1, which means a wait of unknown length.
    case ProgramReport::Phase::Idle:
        return "IDLE,0,0,0,0";
    case ProgramReport::Phase::Waiting:
        phase = "WAITING";
        break;
    case ProgramReport::Phase::Running:
        phase = "RUNNING";
        break;
    case ProgramReport::Phase::Paused:
        phase = "PAUSED";
        break;
    }
    return phase + "," + std::to_string(report.Step) + "," + std::to_string(report.Steps) + "," +
           seconds(report.StepSecondsLeft) + "," + seconds(report.TotalSecondsLeft);
}

// PROGram:NAME?: a path shows the file system, which a TCP client is told
// nothing of; a name alone it hears.
std::string ProgramName(const ProgramReport& report, ClientReach reach) {
    // A withheld path gives the same empty name as an idle program, and no error is queued. A name
    // without a slash passes through unchanged for either kind of client.
    if (reach == ClientReach::Network && report.Name.find('/') != std::string::npos)
        return {};
    return report.Name;
}

// <kind>,<target>,"<words>": RAMP,50.0,"ramp to 50.0 °C at 1.0 °C/min";
// NONE,9.91E+37,"" when no step is under way.
std::string StepResponse(const ProgramReport& report) {
    // Stays NONE for a step of no kind. The target is decided separately below, from whether the
    // report has one, not from the kind.
    const char* kind = "NONE";
    switch (report.StepKind) {
    case ProgramReport::Kind::None:
        break;
    case ProgramReport::Kind::Ramp:
        kind = "RAMP";
        break;
    case ProgramReport::Kind::Hold:
        kind = "HOLD";
        break;
    case ProgramReport::Kind::Wait:
        kind = "WAIT";
        break;
    }
    return std::string(kind) + "," +
           (report.StepTarget ? ScpiOneDecimal(*report.StepTarget) : ScpiNotANumber) + "," +
           ScpiString(report.StepText);
}

// The tokens of the alarms active now, in their fixed order (HIGH1, OPEN2,
// LINK_LOST).
std::string AlarmsResponse(const std::vector<ActiveAlarm>& alarms) {
    std::string response;
    // The text built so far decides on the comma, so it stands between tokens only: two alarms
    // give "HIGH1,OPEN2". An empty list leaves the text empty, which becomes NONE.
    for (const ActiveAlarm& alarm : alarms)
        response += (response.empty() ? "" : ",") + Field(alarm.Token);
    return response.empty() ? "NONE" : response;
}

// Unread limits still answer with two values, so a client that splits the reply at the comma finds
// both fields. The caller queues the error that explains them.
std::string LimitsResponse(const std::optional<SetPointLimits>& limits) {
    if (!limits)
        return std::string(ScpiNotANumber) + "," + ScpiNotANumber;
    return ScpiTenths(limits->MinimumTenths) + "," + ScpiTenths(limits->MaximumTenths);
}

// Anything but Minimum yields the maximum, None included. Callers must therefore rule out None
// first, and must know that the limits have been read.
std::int64_t LimitTenths(const SetPointLimits& limits, Bound bound) {
    return bound == Bound::Minimum ? limits.MinimumTenths : limits.MaximumTenths;
}

} // namespace

// Turns the run's reason for refusing into the error class a client sees: a state that does not
// allow the request is a settings conflict, the rest is a general execution error. The text goes
// along unchanged.
ScpiError InstrumentSession::RefusalError(Refusal reason, const std::string& text) {
    switch (reason) {
    // Demo mode, the module away or silent, still starting up.
    case Refusal::NotRunning:
        return MakeScpiError(scpi::SettingsConflict, text);
    case Refusal::Closing:
    case Refusal::None:
        break;
    }
    return MakeScpiError(scpi::ExecutionError, text);
}

// Dispatches in two stages. Commands that may take parameters go first, and each checks its own
// count; what remains shares one check for no parameters. A new command with parameters has to be
// handled above that check, or it is refused as soon as one is given.
InstrumentSession::Step InstrumentSession::Execute(const ScpiHeader& header, const ScpiUnit& unit) {
    // Only a program is sent as a block; no other header sees one.
    if (header.Command != C::ProgramDefine)
        for (const ScpiParameter& parameter : unit.Parameters)
            if (parameter.Is == Kind::Block)
                return Fail(MakeScpiError(scpi::BlockDataNotAllowed,
                                          CutUtf8(unit.Header, EchoBytes) + " takes no block"));
    // Those that take parameters.
    if (IsAlarmSetting(header.Command))
        return Alarm(header, unit);
    switch (header.Command) {
    case C::ProgramDefine:
        return DefineProgram(unit);
    case C::SetPoint:
        return SetPoint(unit);
    case C::SetPointQuery:
        return SetPointQuery(unit);
    case C::Tolerance:
        return Tolerance(unit);
    case C::Ramp:
    case C::RampState:
        return Ramp(header.Command, unit);
    case C::Measure:
        return Measure(header, unit);
    case C::ProgramRun:
    case C::ProgramStop:
        return Program(header.Command, unit);
    case C::EventEnable:
    case C::ServiceEnable:
    case C::OperationEnable:
    case C::QuestionableEnable:
        return Enable(header.Command, unit);
    default:
        break;
    }

    // From here on a unit has no parameters, so the cases below need not look at it.
    if (const std::optional<ScpiError> error = CountError(unit, 0, 0))
        return Fail(*error);
    switch (header.Command) {
    case C::Identify:
        Respond(IdentityResponse(m_model.Identity()));
        break;
    case C::Reset:
        return Reset();
    // Disarming *OPC belongs to clearing: otherwise a set point still pending could later raise
    // the completion event that the client has just cleared.
    case C::Clear:
        m_errors.Clear();
        m_status.ClearEvents();
        m_opcArmed = false;
        break;
    case C::OperationComplete:
        // With no set point pending the operation is complete at once. Otherwise the event is only
        // armed, and the command itself does not hold up the units after it; *OPC? and *WAI do
        // that.
        if (m_pending == 0)
            m_status.RaiseEvent(scpi::esr::OperationComplete);
        else
            m_opcArmed = true;
        break;
    case C::OperationQuery:
        // Hold is returned before anything is answered or changed, so the "1" goes out only once
        // no set point is pending.
        if (m_pending != 0)
            return Step::Hold;
        Respond("1");
        break;
    case C::Wait:
        if (m_pending != 0)
            return Step::Hold;
        break;
    case C::SelfTest:
        Respond("0");
        break;
    case C::EventStatusQuery:
        Respond(std::to_string(m_status.TakeEventStatus()));
        break;
    case C::EventEnableQuery:
        Respond(std::to_string(m_status.EventEnable()));
        break;
    // The argument is worked out before Respond runs, so this query's own answer does not count
    // towards the message-available bit, while answers from earlier units do.
    case C::StatusByteQuery:
        // MAV: the responses of this message so far wait to go out.
        Respond(std::to_string(m_status.StatusByte(m_errors.Size() > 0, !m_responses.empty())));
        break;
    case C::ServiceEnableQuery:
        Respond(std::to_string(m_status.ServiceEnable()));
        break;
    case C::NextError:
        Respond(ScpiErrorEntry(m_errors.Pop()));
        break;
    case C::ErrorCount:
        Respond(std::to_string(m_errors.Size()));
        break;
    case C::Version:
        Respond(ScpiVersion);
        break;
    case C::Watch:
        return Step::Watch;
    case C::LinkState:
        Respond(LinkToken(m_now.Link));
        break;
    case C::OperationEvent:
        Respond(std::to_string(m_status.Operation.TakeEvent()));
        break;
    case C::OperationCondition:
        Respond(std::to_string(m_status.Operation.Condition()));
        break;
    case C::OperationEnableQuery:
        Respond(std::to_string(m_status.Operation.Enable()));
        break;
    case C::QuestionableEvent:
        Respond(std::to_string(m_status.Questionable.TakeEvent()));
        break;
    case C::QuestionableCondition:
        Respond(std::to_string(m_status.Questionable.Condition()));
        break;
    case C::QuestionableEnableQuery:
        Respond(std::to_string(m_status.Questionable.Enable()));
        break;
    case C::Preset:
        m_status.Preset();
        break;
    // Answers and queues an error when the limits are unread. The placeholder values keep the
    // reply in step with the query, and the error tells why they are no numbers.
    case C::LimitsQuery:
        Respond(LimitsResponse(m_now.Limits));
        if (!m_now.Limits)
            PushError(MakeScpiError(scpi::DataStale, "the module's limits have not been read"));
        break;
    case C::ToleranceQuery: {
        // The hold is kept in milliseconds but given in seconds: 2500 ms reads as 2.5, matching
        // the unit the setting command takes.
        const SettleCriteria tolerance = CurrentTolerance();
        Respond(ScpiShortest(tolerance.Band) + "," +
                ScpiShortest(static_cast<double>(tolerance.Hold.count()) / 1000.0));
        break;
    }
    case C::RampQuery:
        Respond(ScpiShortest(m_model.Ramp().RatePerMinute));
        break;
    case C::RampStateQuery:
        Respond(m_model.Ramp().On ? "1" : "0");
        break;
    case C::SettledQuery:
        // The judge alone is not enough: during a ramp the reading can settle at a set point on
        // the way, while the target the client asked for is still ahead.
        Respond(m_judge.Settled() && !m_model.Ramp().Ramping ? "1" : "0");
        break;
    case C::AlarmQuery:
        Respond(AlarmsResponse(m_now.Alarms));
        break;
    case C::ProgramStatusQuery:
        Respond(ProgramResponse(m_model.Program()));
        break;
    case C::ProgramNameQuery:
        Respond(ScpiString(ProgramName(m_model.Program(), m_reach)));
        break;
    case C::ProgramStepQuery:
        Respond(StepResponse(m_model.Program()));
        break;
    default:
        break;
    }
    return Step::Next;
}

// One path for four enable masks: the command picks the width (8 or 16 bits), which sets both the
// range checked and the range named in the errors.
InstrumentSession::Step InstrumentSession::Enable(ScpiCommand command, const ScpiUnit& unit) {
    const bool byte = command == C::EventEnable || command == C::ServiceEnable;
    const double most = byte ? 255 : 65535;
    const std::string range = byte ? "0 to 255" : "0 to 65535";
    if (const std::optional<ScpiError> error = CountError(unit, 1, 1, "a mask (" + range + ")"))
        return Fail(*error);
    const ScpiParameter& mask = unit.Parameters.front();
    if (const std::optional<ScpiError> error = NumberError(mask, "a mask", false))
        return Fail(*error);
    // Decimal numeric data is rounded to the integer the header takes.
    const double value = std::round(mask.Value);
    // The check applies to the rounded value: 255.4 passes as 255 for a byte mask, and 255.5
    // becomes 256 and is refused. Written as a negated "in range", it also refuses NaN, for which
    // both comparisons are false.
    if (!(value >= 0 && value <= most))
        return Fail(MakeScpiError(scpi::DataOutOfRange, Echo(mask.Written) + " (" + range + ")"));
    // Must follow the range check, since converting a double that does not fit the integer type is
    // undefined. The later casts to eight bits lose nothing, as those commands stop at 255.
    const auto bits = static_cast<std::uint16_t>(value);
    switch (command) {
    case C::EventEnable:
        m_status.SetEventEnable(static_cast<std::uint8_t>(bits));
        break;
    case C::ServiceEnable:
        m_status.SetServiceEnable(static_cast<std::uint8_t>(bits));
        break;
    case C::OperationEnable:
        m_status.Operation.SetEnable(bits);
        break;
    default:
        m_status.Questionable.SetEnable(bits);
        break;
    }
    return Step::Next;
}

// The channel comes from the header's suffix or from a parameter, but not both, and is 1 when
// neither names it. Once the channel is valid, each outcome gives exactly one response, a reading
// or the not-a-number value.
InstrumentSession::Step InstrumentSession::Measure(const ScpiHeader& header, const ScpiUnit& unit) {
    if (const std::optional<ScpiError> error = CountError(unit, 0, 1))
        return Fail(*error);
    int channel = static_cast<int>(header.Suffix);
    if (!unit.Parameters.empty()) {
        const ScpiParameter& given = unit.Parameters.front();
        if (channel != 0)
            return Fail(
                MakeScpiError(scpi::ParameterNotAllowed, "the channel is in the header already"));
        if (const std::optional<ScpiError> error = NumberError(given, "the channel", false))
            return Fail(*error);
        // Separates a value that can be no channel from a channel that does not exist: 1.5 is an
        // illegal value, 3 is out of range. NaN is caught here, because it is unequal to itself.
        if (given.Value != std::floor(given.Value))
            return Fail(MakeScpiError(scpi::IllegalParameterValue,
                                      "channel " + Echo(given.Written) + " is not 1 or 2"));
        if (given.Value != 1 && given.Value != 2)
            return Fail(MakeScpiError(scpi::DataOutOfRange,
                                      "no channel " + Echo(given.Written) + " (1 or 2)"));
        channel = given.Value == 2 ? 2 : 1;
    }
    if (channel == 0)
        channel = 1;

    // Checked before the reading, so that a one-channel module reports missing hardware instead of
    // a stale reading, which would suggest that trying again might help.
    if (channel == 2 && m_now.Channels == 1) {
        Respond(ScpiNotANumber);
        PushError(MakeScpiError(scpi::HardwareMissing, "the module has one channel"));
        return Step::Next;
    }
    const std::optional<TimedReading>& last = m_now.ReadingOf(channel);
    // Freshness comes before the open-sensor flag, because a flag from an old reading says nothing
    // about the sensor now. The link state in the text shows the client the likely cause.
    if (!last || !last->Value.Fresh) {
        Respond(ScpiNotANumber);
        PushError(MakeScpiError(scpi::DataStale, "no fresh reading of channel " +
                                                     std::to_string(channel) + " (the link is " +
                                                     LinkToken(m_now.Link) + ")"));
        return Step::Next;
    }
    // An open sensor is a fresh and valid finding, so it queues no error. The client sees it in
    // the questionable status register instead.
    if (last->Value.SensorOpen) {
        Respond(ScpiNotANumber);
        m_status.Questionable.Raise(scpi::questionable::Temperature);
        return Step::Next;
    }
    Respond(ScpiOneDecimal(last->Value.Celsius));
    return Step::Next;
}

InstrumentSession::Step InstrumentSession::SetPoint(const ScpiUnit& unit) {
    if (const std::optional<ScpiError> error =
            CountError(unit, 1, 1, "a temperature in Celsius, MIN or MAX"))
        return Fail(*error);
    const ScpiParameter& value = unit.Parameters.front();
    std::int64_t tenths = 0;
    // A bound is taken from the limits directly, already in tenths, and skips the number checks.
    // Without limits there is nothing to send, so the command fails instead of guessing.
    if (const Bound bound = BoundWord(value); bound != Bound::None) {
        if (!m_now.Limits)
            return Fail(
                MakeScpiError(scpi::SettingsConflict, "the module's limits have not been read"));
        tenths = LimitTenths(*m_now.Limits, bound);
    } else {
        if (value.Is == Kind::Word || value.Is == Kind::Other)
            return Fail(MakeScpiError(scpi::IllegalParameterValue,
                                      Echo(value.Written) + " is not a number, MIN or MAX"));
        if (const std::optional<ScpiError> error = NumberError(value, "the set point", true))
            return Fail(*error);
        // A value can pass as a number and still be infinite or NaN, so this has to come before it
        // is turned into tenths.
        if (!std::isfinite(value.Value))
            return Fail(MakeScpiError(scpi::IllegalParameterValue,
                                      Echo(value.Written) + " is not a finite number"));
        // Rounded to tenths from its decimal form, as every entry reads it.
        const SetPointInput input = ReadSetPoint(value.Text);
        if (!input.Tenths)
            return Fail(
                MakeScpiError(scpi::IllegalParameterValue, input.Refusal(Echo(value.Written))));
        tenths = *input.Tenths;
    }
    // Counted before the request goes out, so that *OPC, *OPC? and *WAI later in the same message
    // already see it as pending. The outcome arrives from the event loop through SetPointEnded,
    // after this method has returned.
    ++m_pending;
    m_model.StartSetPoint(
        tenths, m_life.Guard([this](const RequestOutcome& outcome) { SetPointEnded(outcome); }));
    return Step::Next;
}

// Without a parameter this gives the set point last sent; with MIN or MAX, the module's limit.
// Missing data still gets an answer plus a queued error, while a wrong parameter fails without an
// answer.
InstrumentSession::Step InstrumentSession::SetPointQuery(const ScpiUnit& unit) {
    if (const std::optional<ScpiError> error = CountError(unit, 0, 1))
        return Fail(*error);
    if (unit.Parameters.empty()) {
        const std::optional<std::int64_t>& sent = m_now.SetPointTenths;
        Respond(sent ? ScpiTenths(*sent) : std::string(ScpiNotANumber));
        if (!sent)
            PushError(MakeScpiError(scpi::DataStale, "no set point has been sent"));
        return Step::Next;
    }
    const ScpiParameter& which = unit.Parameters.front();
    const Bound bound = BoundWord(which);
    // The error depends on the form: a number or a string is the wrong type of data, while some
    // other word is the right type with an illegal value.
    if (bound == Bound::None) {
        if (which.Is == Kind::String || which.Is == Kind::Number)
            return Fail(MakeScpiError(scpi::DataTypeError,
                                      Echo(which.Written) + " where MIN or MAX belongs"));
        return Fail(
            MakeScpiError(scpi::IllegalParameterValue, Echo(which.Written) + " is not MIN or MAX"));
    }
    if (!m_now.Limits) {
        Respond(ScpiNotANumber);
        PushError(MakeScpiError(scpi::DataStale, "the module's limits have not been read"));
        return Step::Next;
    }
    Respond(ScpiTenths(LimitTenths(*m_now.Limits, bound)));
    return Step::Next;
}

InstrumentSession::Step InstrumentSession::Tolerance(const ScpiUnit& unit) {
    if (const std::optional<ScpiError> error =
            CountError(unit, 1, 2, "a band in Celsius and, if you like, a time in seconds"))
        return Fail(*error);
    const ScpiParameter& band = unit.Parameters[0];
    if (const std::optional<ScpiError> error = NumberError(band, "the band", true))
        return Fail(*error);
    if (!(band.Value >= 0 && band.Value <= MaxBand))
        return Fail(
            MakeScpiError(scpi::DataOutOfRange, "band " + Echo(band.Written) + " (0 to 100)"));
    // Works on a copy that is stored only after both parameters pass, so a bad time leaves the old
    // band in force too. With a band alone, the hold time in force is carried over.
    SettleCriteria tolerance = CurrentTolerance();
    tolerance.Band = band.Value;
    if (unit.Parameters.size() == 2) {
        const ScpiParameter& time = unit.Parameters[1];
        if (const std::optional<ScpiError> error = NumberError(time, "the time", false))
            return Fail(*error);
        if (!(time.Value >= 0 && time.Value <= MaxHoldSeconds))
            return Fail(MakeScpiError(scpi::DataOutOfRange,
                                      "time " + Echo(time.Written) + " (0 to 86400 s)"));
        tolerance.Hold = std::chrono::milliseconds(std::llround(time.Value * 1000.0));
    }
    m_tolerance = tolerance;
    // The conditions depend on the tolerance, so they are brought up to date now instead of
    // waiting for the next reading.
    UpdateConditions();
    return Step::Next;
}

// Fills in either the rate or the state and passes the other as empty, so one model call serves
// both commands. Setting a rate therefore does not switch the ramp on. The allowed range is the
// model's to check; here the value need only be a finite number.
InstrumentSession::Step InstrumentSession::Ramp(ScpiCommand command, const ScpiUnit& unit) {
    std::optional<double> rate;
    std::optional<bool> on;
    if (command == C::Ramp) {
        if (const std::optional<ScpiError> error = CountError(unit, 1, 1, "a rate in °C/min"))
            return Fail(*error);
        const ScpiParameter& given = unit.Parameters.front();
        if (given.Is == Kind::Word || given.Is == Kind::Other)
            return Fail(MakeScpiError(scpi::IllegalParameterValue,
                                      Echo(given.Written) + " is not a rate in °C/min"));
        if (const std::optional<ScpiError> error = NumberError(given, "the rate", false))
            return Fail(*error);
        if (!std::isfinite(given.Value))
            return Fail(MakeScpiError(scpi::IllegalParameterValue,
                                      Echo(given.Written) + " is not a finite number"));
        rate = given.Value;
    } else {
        if (const std::optional<ScpiError> error = CountError(unit, 1, 1, "ON, OFF, 1 or 0"))
            return Fail(*error);
        const ScpiBoolean state = BooleanParameter(unit.Parameters.front(), "the state");
        if (state.Error)
            return Fail(*state.Error);
        on = state.On;
    }
    if (const std::optional<ScpiError> refusal = m_model.ChangeRamp(rate, on))
        PushError(*refusal);
    return Step::Next;
}

InstrumentSession::Step InstrumentSession::Program(ScpiCommand command, const ScpiUnit& unit) {
    std::optional<ScpiError> refusal;
    if (command == C::ProgramRun) {
        // A bare PROG:RUN starts the definition this session holds. With none held it falls to the
        // other branch, where the count check refuses it for lack of a file. A file given by name
        // takes precedence and leaves the definition in place.
        if (unit.Parameters.empty() && m_defined) {
            refusal = m_model.RunProgram(*m_defined);
        } else {
            if (const std::optional<ScpiError> error = CountError(
                    unit, 1, 1, "a program file, or a program sent before with PROG:DEF"))
                return Fail(*error);
            const ScpiParameter& file = unit.Parameters.front();
            // A quoted name is taken from the string's content, any other parameter exactly as
            // written, so an unquoted name that reads as a number still works.
            const std::string& name = file.Is == Kind::String ? file.Text : file.Written;
            if (name.empty())
                return Fail(MakeScpiError(scpi::IllegalParameterValue, "an empty file name"));
            // The session's reach travels with the name, so that the model can hold a network
            // client to the programs folder.
            refusal = m_model.RunProgram(ProgramRequest{name, m_reach});
        }
    } else {
        if (const std::optional<ScpiError> error = CountError(unit, 0, 0))
            return Fail(*error);
        // Stopping when idle is reported as a conflict here, before the model is asked.
        if (m_model.ProgramPhase() == ProgramReport::Phase::Idle)
            return Fail(MakeScpiError(scpi::SettingsConflict, "no program runs"));
        refusal = m_model.StopProgram();
    }
    if (refusal)
        PushError(*refusal);
    // Runs after a refusal as well as after success, so the registers follow the phase the model
    // is really in.
    UpdateConditions();
    return Step::Next;
}

InstrumentSession::Step InstrumentSession::DefineProgram(const ScpiUnit& unit) {
    // A definition refused leaves none: a later PROG:RUN runs nothing older.
    m_defined.reset();
    if (const std::optional<ScpiError> error =
            CountError(unit, 1, 2, "a program file's text as a block (#<n><length><bytes>)"))
        return Fail(*error);
    const ScpiParameter& block = unit.Parameters[0];
    if (block.Is != Kind::Block)
        return Fail(MakeScpiError(scpi::DataTypeError,
                                  "the program is a block: #<digits of length><length><bytes>"));
    // Goes by the announced length and comes before the text is used, so an overlong block is
    // refused for its size and not for its content.
    if (!BlockKept(block.BlockLength))
        return Fail(
            MakeScpiError(scpi::TooMuchData, "a block of " + std::to_string(block.BlockLength) +
                                                 " bytes; a program takes " +
                                                 std::to_string(MaxBlockBytes) + " at most"));
    // The name is optional, and this default stands in for it. Unlike PROG:RUN, a number is
    // refused as a name here.
    std::string name = DefinedProgramName;
    if (unit.Parameters.size() == 2) {
        const ScpiParameter& given = unit.Parameters[1];
        if (given.Is == Kind::Number)
            return Fail(MakeScpiError(scpi::DataTypeError, "the program's name is a string"));
        name = given.Is == Kind::String ? given.Text : given.Written;
    }
    ProgramRequest defined{name, m_reach, block.Text};
    // The check reads the program without starting it, so faults show when it is sent. PROG:RUN
    // may still refuse it later, for example while another program is under way.
    if (const std::optional<ScpiError> refusal = m_model.CheckProgram(defined)) {
        PushError(*refusal);
        return Step::Next;
    }
    // The only place a definition is stored, after every check has passed. It stays for repeated
    // runs until the next PROG:DEF.
    m_defined = std::move(defined);
    return Step::Next;
}

// Returns the session to the model's default tolerance, drops an armed *OPC and stops a program
// under way. The count of pending set points is left alone, because their outcomes are still to
// come; the stored definition is kept as well.
InstrumentSession::Step InstrumentSession::Reset() {
    m_tolerance.reset();
    m_opcArmed = false;
    // Asked for only when a program is under way, so a reset at idle queues no error.
    if (m_model.ProgramPhase() != ProgramReport::Phase::Idle)
        if (const std::optional<ScpiError> refusal = m_model.StopProgram())
            PushError(*refusal);
    UpdateConditions();
    return Step::Next;
}

} // namespace kelvora
