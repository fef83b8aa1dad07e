#pragma once

#include "run/run_snapshot.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace kelvora {

// What the page shows beside the run's snapshot.
struct StateExtras {
    QString Name;
    QString Version;
    // The run's wall clock now, ms since 1970.
    std::int64_t NowMs = 0;
    // The asking client holds the token.
    bool Control = false;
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
// Its "program" member: where a set-point program is.
QJsonObject ProgramJson(const ProgramPlace& program);

} // namespace kelvora
