/*
 * Turns a run's snapshot and its extras into the JSON state. StateMaker::Make passes the members
 * through Set, which stores each in the kept object and, from the second call on, also records
 * those whose value differs; Changes then gives that record. Since each state is compared with the
 * one before, a maker should serve one run only. StateJson takes the same path with a maker used
 * once, so both give members of the same form.
 */
#include "web/state_json.h"

#include "run/run_log.h"

namespace kelvora {

using namespace Qt::Literals::StringLiterals;

namespace {

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonValue Time(std::int64_t ms) {
    // A double holds whole milliseconds exactly up to 2^53.
    return static_cast<double>(ms);
}

QJsonValue OptionalMs(std::int64_t ms) {
    // A negative value stands for no time: -1 gives null, while 0 is a real value and stays 0.
    return ms < 0 ? QJsonValue() : Time(ms);
}

QString PhaseName(ProgramPlace::Phase phase) {
    switch (phase) {
    case ProgramPlace::Phase::Idle:
        return QStringLiteral("idle");
    case ProgramPlace::Phase::Armed:
        return QStringLiteral("waiting");
    case ProgramPlace::Phase::Running:
        return QStringLiteral("running");
    case ProgramPlace::Phase::Paused:
        return QStringLiteral("paused");
    }
    // Reached only by a value that is none of the enumerators above.
    return QStringLiteral("idle");
}

QJsonObject ChannelJson(const RunSnapshot& run, int channel) {
    QJsonObject json{{QStringLiteral("channel"), channel}};
    const std::optional<TimedReading>& reading = run.ReadingOf(channel);
    const std::optional<double> measured = run.MeasuredCelsius(channel);
    json.insert(QStringLiteral("celsius"), measured ? QJsonValue(*measured) : QJsonValue());
    json.insert(QStringLiteral("open"), run.SensorOpen(channel));
    // Depends on the reading alone and is tested apart from the measured value above.
    json.insert(QStringLiteral("time"), reading ? Time(reading->UtcMs) : QJsonValue());
    return json;
}

} // namespace

QJsonObject ProgramJson(const ProgramPlace& program) {
    return QJsonObject{{QStringLiteral("state"), PhaseName(program.State)},
                       {QStringLiteral("file"), Text(program.FileName)},
                       {QStringLiteral("step"), static_cast<double>(program.Step)},
                       {QStringLiteral("steps"), static_cast<double>(program.Steps)},
                       {QStringLiteral("stepText"), Text(program.StepText)},
                       {QStringLiteral("stepLeftMs"), OptionalMs(program.StepLeftMs)},
                       {QStringLiteral("programLeftMs"), OptionalMs(program.ProgramLeftMs)}};
}

QJsonArray ActiveAlarmsJson(const std::vector<ActiveAlarm>& active) {
    QJsonArray alarms;
    // An alarm with a channel of 0 or less gets null as its channel.
    for (const ActiveAlarm& alarm : active)
        alarms.append(QJsonObject{{QStringLiteral("alarm"), Text(alarm.Token)},
                                  {QStringLiteral("text"), Text(alarm.Text)},
                                  {QStringLiteral("name"), Text(alarm.Name)},
                                  {QStringLiteral("channel"),
                                   alarm.Channel > 0 ? QJsonValue(alarm.Channel) : QJsonValue()}});
    return alarms;
}

QJsonObject StateJson(const RunSnapshot& run, const StateExtras& extras) {
    // Make returns a reference into the temporary maker. The object is copied into the return
    // value before the maker goes, so this function must keep returning by value.
    return StateMaker().Make(run, extras);
}

void StateMaker::Set(QLatin1StringView name, const QJsonValue& value) {
    // During the first Make there is nothing to compare with: the members are only stored, and
    // m_changes stays none.
    if (!m_made) {
        m_state.insert(name, value);
        return;
    }
    const auto it = m_state.find(name);
    // Arrays and objects are compared whole, so one new reading among several channels marks all
    // of "readings" as changed.
    if (it != m_state.end() && it.value() == value)
        return;
    if (it != m_state.end())
        it.value() = value;
    else
        m_state.insert(name, value);
    // Make has put an object into m_changes before any call gets this far, so it can be
    // dereferenced.
    m_changes->insert(name, value);
}

const QJsonObject& StateMaker::Make(const RunSnapshot& run, const StateExtras& extras) {
    // Starts an empty record for this round. If nothing differs, Changes gives an empty object,
    // which is not the same as the none of the first round.
    if (m_made)
        m_changes = QJsonObject();
    Set("name"_L1, extras.Name);
    Set("version"_L1, extras.Version);
    Set("time"_L1, Time(extras.NowMs));
    Set("link"_L1, QString::fromLatin1(LinkStateToken(run.Link)));
    Set("linkText"_L1, QString::fromLatin1(LinkStateName(run.Link)));
    Set("caption"_L1, Text(run.Caption));
    Set("model"_L1, Text(run.Model));
    Set("heatCool"_L1, run.HeatCool);
    Set("serial"_L1, Text(run.Serial));
    Set("channels"_L1, run.Channels);

    QJsonArray readings;
    // Channels count from 1, so channel 1 is at index 0 of the array; with no channels the array
    // is empty.
    for (int channel = 1; channel <= run.Channels; ++channel)
        readings.append(ChannelJson(run, channel));
    Set("readings"_L1, readings);

    // Reduces the limits to a pair of tenths that can be compared: two absent ones are equal, and
    // an absent one differs from any pair.
    const auto limitsOf = [](const std::optional<SetPointLimits>& limits) {
        return limits ? std::optional(std::pair(limits->MinimumTenths, limits->MaximumTenths))
                      : std::nullopt;
    };
    // The test of m_made matters for a run without limits: m_limits starts out empty too, so
    // without the test the two would be equal and "limits" would never be stored as null.
    if (!m_made || limitsOf(run.Limits) != limitsOf(m_limits)) {
        m_limits = run.Limits;
        Set("limits"_L1,
            run.Limits ? QJsonValue(QJsonObject{{QStringLiteral("lower"), run.Limits->Minimum()},
                                                {QStringLiteral("upper"), run.Limits->Maximum()}})
                       : QJsonValue());
    }
    const std::optional<double> setPoint = run.SetPointCelsius();
    Set("setpoint"_L1, setPoint ? QJsonValue(*setPoint) : QJsonValue());
    Set("setpointTime"_L1, run.SetPointTenths ? Time(run.SetPointUtcMs) : QJsonValue());
    Set("lostSince"_L1, run.LostSinceUtcMs ? Time(*run.LostSinceUtcMs) : QJsonValue());

    // As with the limits, the first round must not rely on the comparison: a program equal to a
    // default ProgramPlace would leave the member out of the state.
    if (!m_made || run.Program != m_program) {
        m_program = run.Program;
        Set("program"_L1, ProgramJson(run.Program));
    }

    // An empty list of alarms equals the initial m_alarms, so only the test of m_made gets the
    // first empty array stored.
    if (!m_made || run.Alarms != m_alarms) {
        m_alarms = run.Alarms;
        Set("alarms"_L1, ActiveAlarmsJson(run.Alarms));
    }
    Set("alarmSettings"_L1, extras.AlarmSettings);
    Set("counters"_L1,
        QJsonObject{{QStringLiteral("readings"), static_cast<double>(run.Counters.Readings)},
                    {QStringLiteral("exchangeFailures"),
                     static_cast<double>(run.Counters.ExchangeFailures)},
                    {QStringLiteral("reconnects"), static_cast<double>(run.Counters.Reconnects)}});
    Set("requests"_L1, extras.Requests);
    // Nothing is removed when Control is none: a maker that was given it once keeps the last value
    // in its state.
    if (extras.Control)
        Set("control"_L1, *extras.Control);
    Set("log"_L1, extras.Log);
    // Set at the very end, because Set and the three tests above need it to stay false throughout
    // the first round.
    m_made = true;
    return m_state;
}

} // namespace kelvora
