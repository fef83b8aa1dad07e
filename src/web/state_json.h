#pragma once

#include "run/run_snapshot.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora {

// What the page shows beside the run's snapshot.
struct StateExtras {
    QString Name;
    QString Version;
    // The run's wall clock now, ms since 1970.
    std::int64_t NowMs = 0;
    // The asking client holds the token; none: the state says nothing of it
    // (the live updates: each client knows it from its hello).
    std::optional<bool> Control;
    // There is a log of this run to download.
    bool Log = false;
    // The outcomes of the web's latest requests (RequestLog::Json).
    QJsonArray Requests;
    // The alarm settings (AlarmSettingsJson); null where none are kept.
    QJsonValue AlarmSettings;
};

// GET /api/state: the run's snapshot with readings and set points as
// numbers in °C (one decimal, as everywhere else), times in ms since 1970.
QJsonObject StateJson(const RunSnapshot& run, const StateExtras& extras);
// Its "alarms" member: the alarms active now, [{"alarm": "HIGH1", "text": ...}].
QJsonArray ActiveAlarmsJson(const std::vector<ActiveAlarm>& active);

// Makes the state of one run again and again, as StateJson does, and says
// which of its members changed since the last time. A member is set anew
// only when its value differs, and the program, the limits and the alarms
// are made only when what they are made from differs: the live updates make
// the state at every poll, when the readings, the counters and the time
// change and little else.
class StateMaker {
public:
    const QJsonObject& Make(const RunSnapshot& run, const StateExtras& extras);
    // The members that differ in the last state made from the one before,
    // with their values now; none after the first, when all of them do.
    const std::optional<QJsonObject>& Changes() const { return m_changes; }

private:
    void Set(QLatin1StringView name, const QJsonValue& value);

    QJsonObject m_state;
    std::optional<QJsonObject> m_changes;
    bool m_made = false;
    // What the members made only on a change were made from.
    ProgramPlace m_program;
    std::optional<SetPointLimits> m_limits;
    std::vector<ActiveAlarm> m_alarms;
};

// Its "program" member: where a set-point program is.
QJsonObject ProgramJson(const ProgramPlace& program);

} // namespace kelvora
