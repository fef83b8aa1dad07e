// The ALARm settings: each one set and queried; the values are checked by
// the model, as every other way of setting the alarms checks them.
#include "remote/protocol/instrument_session.h"

#include "remote/protocol/scpi_parameters.h"
#include "remote/protocol/scpi_response.h"
#include "remote/protocol/utf8_text.h"

namespace kelvora {

namespace {

using C = ScpiCommand;
using Kind = ScpiParameter::Kind;

// What a command sets, what its parameter is, and what its query gives.
struct AlarmHeader {
    ScpiCommand Command;
    // True for the form that is answered from the model's report; false for the one that changes
    // the model.
    bool Query;
    AlarmSetting Setting;
    // Chooses how Alarm checks the parameter. Threshold differs from Celsius in also accepting
    // OFF.
    enum class Takes { Threshold, Switch, Celsius, Seconds } Parameter;
    // How the parameter is named in an error.
    const char* What;
};

// Each setting has two rows with the same Setting, one to set it and one to query it. A query
// row's Parameter and What are never read, because Alarm answers before it gets to them, hence the
// empty texts. A new setting needs both rows here and a case in Response.
constexpr AlarmHeader Headers[] = {
    {C::AlarmHigh, false, AlarmSetting::High, AlarmHeader::Takes::Threshold, "the high limit"},
    {C::AlarmHighQuery, true, AlarmSetting::High, AlarmHeader::Takes::Threshold, ""},
    {C::AlarmHighState, false, AlarmSetting::HighOn, AlarmHeader::Takes::Switch, "the state"},
    {C::AlarmHighStateQuery, true, AlarmSetting::HighOn, AlarmHeader::Takes::Switch, ""},
    {C::AlarmLow, false, AlarmSetting::Low, AlarmHeader::Takes::Threshold, "the low limit"},
    {C::AlarmLowQuery, true, AlarmSetting::Low, AlarmHeader::Takes::Threshold, ""},
    {C::AlarmLowState, false, AlarmSetting::LowOn, AlarmHeader::Takes::Switch, "the state"},
    {C::AlarmLowStateQuery, true, AlarmSetting::LowOn, AlarmHeader::Takes::Switch, ""},
    {C::AlarmOpen, false, AlarmSetting::OpenOn, AlarmHeader::Takes::Switch, "the state"},
    {C::AlarmOpenQuery, true, AlarmSetting::OpenOn, AlarmHeader::Takes::Switch, ""},
    {C::AlarmLinkLost, false, AlarmSetting::LinkLostOn, AlarmHeader::Takes::Switch, "the state"},
    {C::AlarmLinkLostQuery, true, AlarmSetting::LinkLostOn, AlarmHeader::Takes::Switch, ""},
    {C::AlarmNotResponding, false, AlarmSetting::NotRespondingOn, AlarmHeader::Takes::Switch,
     "the state"},
    {C::AlarmNotRespondingQuery, true, AlarmSetting::NotRespondingOn, AlarmHeader::Takes::Switch,
     ""},
    {C::AlarmReached, false, AlarmSetting::ReachedOn, AlarmHeader::Takes::Switch, "the state"},
    {C::AlarmReachedQuery, true, AlarmSetting::ReachedOn, AlarmHeader::Takes::Switch, ""},
    {C::AlarmReachedBand, false, AlarmSetting::ReachedBand, AlarmHeader::Takes::Celsius,
     "the band"},
    {C::AlarmReachedBandQuery, true, AlarmSetting::ReachedBand, AlarmHeader::Takes::Celsius, ""},
    {C::AlarmReachedTime, false, AlarmSetting::ReachedSeconds, AlarmHeader::Takes::Seconds,
     "the time"},
    {C::AlarmReachedTimeQuery, true, AlarmSetting::ReachedSeconds, AlarmHeader::Takes::Seconds, ""},
    {C::AlarmHysteresis, false, AlarmSetting::Hysteresis, AlarmHeader::Takes::Celsius,
     "the hysteresis"},
    {C::AlarmHysteresisQuery, true, AlarmSetting::Hysteresis, AlarmHeader::Takes::Celsius, ""},
};

// The pointer leads into the constant table, so it stays valid for the whole run. Null means that
// the command is not an alarm setting, which is what IsAlarmSetting tests.
const AlarmHeader* Find(ScpiCommand command) {
    for (const AlarmHeader& header : Headers)
        if (header.Command == command)
            return &header;
    return nullptr;
}

std::string Flag(bool on) {
    return on ? "1" : "0";
}

// The query's response: a temperature with one decimal, a switch as 1 or 0,
// the time in whole seconds.
std::string Response(const AlarmReport& report, AlarmSetting setting, int channel) {
    // Channel 2 reads the second entry and every other number the first. That includes the 0 Alarm
    // passes for settings without a channel, whose cases below read the report itself and leave
    // this entry alone.
    const AlarmReport::Channel& c = report.Channels[channel == 2 ? 1 : 0];
    switch (setting) {
    case AlarmSetting::High:
        return ScpiOneDecimal(c.High);
    case AlarmSetting::HighOn:
        return Flag(c.HighOn);
    case AlarmSetting::Low:
        return ScpiOneDecimal(c.Low);
    case AlarmSetting::LowOn:
        return Flag(c.LowOn);
    case AlarmSetting::OpenOn:
        return Flag(c.OpenOn);
    case AlarmSetting::Hysteresis:
        return ScpiOneDecimal(report.Hysteresis);
    case AlarmSetting::ReachedOn:
        return Flag(report.ReachedOn);
    case AlarmSetting::ReachedBand:
        return ScpiOneDecimal(report.ReachedBand);
    case AlarmSetting::ReachedSeconds:
        return std::to_string(report.ReachedSeconds);
    case AlarmSetting::LinkLostOn:
        return Flag(report.LinkLostOn);
    case AlarmSetting::NotRespondingOn:
        return Flag(report.NotRespondingOn);
    }
    // Reached only by a value that matches none of the cases.
    return "0";
}

} // namespace

bool InstrumentSession::IsAlarmSetting(ScpiCommand command) {
    return Find(command) != nullptr;
}

// Handles both forms: a query is answered from the model's report, and a setting becomes one
// AlarmCommand that the model accepts or refuses. The command must satisfy IsAlarmSetting
// beforehand, because Find's result is dereferenced without a test. A parameter that fails a check
// here returns before the model is touched.
InstrumentSession::Step InstrumentSession::Alarm(const ScpiHeader& header, const ScpiUnit& unit) {
    const AlarmHeader& alarm = *Find(header.Command);
    const bool perChannel =
        alarm.Setting == AlarmSetting::High || alarm.Setting == AlarmSetting::HighOn ||
        alarm.Setting == AlarmSetting::Low || alarm.Setting == AlarmSetting::LowOn ||
        alarm.Setting == AlarmSetting::OpenOn;
    // Channel settings carry 1 or 2, and a suffix other than 2 counts as 1; the rest carry 0
    // whatever the suffix. So suffix 2 gives channel 2 for HighOn but 0 for Hysteresis.
    const int channel = perChannel ? (header.Suffix == 2 ? 2 : 1) : 0;
    if (alarm.Query) {
        if (const std::optional<ScpiError> error = CountError(unit, 0, 0))
            return Fail(*error);
        Respond(Response(m_model.Alarms(), alarm.Setting, channel));
        return Step::Next;
    }

    using Takes = AlarmHeader::Takes;
    const char* needs = alarm.Parameter == Takes::Threshold ? "a temperature in Celsius or OFF"
                        : alarm.Parameter == Takes::Switch  ? "ON, OFF, 1 or 0"
                        : alarm.Parameter == Takes::Celsius ? "a temperature in Celsius"
                                                            : "a time in seconds";
    // Has to come before the parameter is read: front() needs a parameter to be there.
    if (const std::optional<ScpiError> error = CountError(unit, 1, 1, needs))
        return Fail(*error);
    const ScpiParameter& given = unit.Parameters.front();
    // Value and On start as 0.0 and false, and the cases below fill in just the one that their
    // kind of parameter supplies.
    AlarmCommand command{alarm.Setting, channel, 0.0, false};
    switch (alarm.Parameter) {
    case Takes::Threshold:
        // OFF turns the alarm off and keeps its threshold.
        if (given.Is == Kind::Word && SameUpper("OFF", given.Written)) {
            // The command is turned into the matching switch, with On still false from above, so
            // no threshold reaches the model. OFF for the low limit of channel 2 becomes LowOn, 2,
            // 0.0, false. High and Low are the only settings in the table that take a Threshold,
            // so whatever is not High here is Low.
            command.Setting =
                alarm.Setting == AlarmSetting::High ? AlarmSetting::HighOn : AlarmSetting::LowOn;
            break;
        }
        // Caught ahead of NumberError so that the message can mention OFF as a choice.
        if (given.Is == Kind::Word || given.Is == Kind::Other)
            return Fail(MakeScpiError(scpi::IllegalParameterValue,
                                      Echo(given.Written) + " is not a number or OFF"));
        if (const std::optional<ScpiError> error = NumberError(given, alarm.What, true))
            return Fail(*error);
        command.Value = given.Value;
        break;
    case Takes::Switch: {
        const ScpiBoolean on = BooleanParameter(given, alarm.What);
        if (on.Error)
            return Fail(*on.Error);
        command.On = *on.On;
        break;
    }
    case Takes::Celsius:
    case Takes::Seconds:
        // The last argument is true for the band and the hysteresis, as for the thresholds above,
        // and false for the time in seconds.
        if (const std::optional<ScpiError> error =
                NumberError(given, alarm.What, alarm.Parameter == Takes::Celsius))
            return Fail(*error);
        command.Value = given.Value;
        break;
    }
    // Unlike the checks above, a refusal by the model does not return early: it is pushed as an
    // error, and the conditions are still updated.
    if (const std::optional<ScpiError> refusal = m_model.ChangeAlarm(command))
        PushError(*refusal);
    // The set point reached's band and time are the default tolerance.
    UpdateConditions();
    return Step::Next;
}

} // namespace kelvora
