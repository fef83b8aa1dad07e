#include "web/state_json.h"

#include "run/run_log.h"

namespace kelvora {

namespace {

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonValue Time(std::int64_t ms) {
    return static_cast<double>(ms);
}

QJsonValue OptionalMs(std::int64_t ms) {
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
    return QStringLiteral("idle");
}

QJsonObject ChannelJson(const RunSnapshot& run, int channel) {
    QJsonObject json{{QStringLiteral("channel"), channel}};
    const std::optional<TimedReading>& reading = run.ReadingOf(channel);
    const std::optional<double> measured = run.MeasuredCelsius(channel);
    json.insert(QStringLiteral("celsius"), measured ? QJsonValue(*measured) : QJsonValue());
    json.insert(QStringLiteral("open"), run.SensorOpen(channel));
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
    for (const ActiveAlarm& alarm : active)
        alarms.append(QJsonObject{{QStringLiteral("alarm"), Text(alarm.Token)},
                                  {QStringLiteral("text"), Text(alarm.Text)},
                                  {QStringLiteral("name"), Text(alarm.Name)},
                                  {QStringLiteral("channel"),
                                   alarm.Channel > 0 ? QJsonValue(alarm.Channel) : QJsonValue()}});
    return alarms;
}

QJsonObject StateJson(const RunSnapshot& run, const StateExtras& extras) {
    QJsonObject state;
    state.insert(QStringLiteral("name"), extras.Name);
    state.insert(QStringLiteral("version"), extras.Version);
    state.insert(QStringLiteral("time"), Time(extras.NowMs));
    state.insert(QStringLiteral("link"), QString::fromLatin1(LinkStateToken(run.Link)));
    state.insert(QStringLiteral("linkText"), QString::fromLatin1(LinkStateName(run.Link)));
    state.insert(QStringLiteral("caption"), Text(run.Caption));
    state.insert(QStringLiteral("model"), Text(run.Model));
    state.insert(QStringLiteral("heatCool"), run.HeatCool);
    state.insert(QStringLiteral("serial"), Text(run.Serial));
    state.insert(QStringLiteral("channels"), run.Channels);

    QJsonArray readings;
    for (int channel = 1; channel <= run.Channels; ++channel)
        readings.append(ChannelJson(run, channel));
    state.insert(QStringLiteral("readings"), readings);

    state.insert(QStringLiteral("limits"),
                 run.Limits
                     ? QJsonValue(QJsonObject{{QStringLiteral("lower"), run.Limits->Minimum()},
                                              {QStringLiteral("upper"), run.Limits->Maximum()}})
                     : QJsonValue());
    const std::optional<double> setPoint = run.SetPointCelsius();
    state.insert(QStringLiteral("setpoint"), setPoint ? QJsonValue(*setPoint) : QJsonValue());
    state.insert(QStringLiteral("setpointTime"),
                 run.SetPointTenths ? Time(run.SetPointUtcMs) : QJsonValue());
    state.insert(QStringLiteral("lostSince"),
                 run.LostSinceUtcMs ? Time(*run.LostSinceUtcMs) : QJsonValue());

    state.insert(QStringLiteral("program"), ProgramJson(run.Program));

    state.insert(QStringLiteral("alarms"), ActiveAlarmsJson(run.Alarms));
    state.insert(QStringLiteral("alarmSettings"), extras.AlarmSettings);
    state.insert(
        QStringLiteral("counters"),
        QJsonObject{{QStringLiteral("readings"), static_cast<double>(run.Counters.Readings)},
                    {QStringLiteral("exchangeFailures"),
                     static_cast<double>(run.Counters.ExchangeFailures)},
                    {QStringLiteral("reconnects"), static_cast<double>(run.Counters.Reconnects)}});
    state.insert(QStringLiteral("requests"), extras.Requests);
    state.insert(QStringLiteral("control"), extras.Control);
    state.insert(QStringLiteral("log"), extras.Log);
    return state;
}

} // namespace kelvora
