// GET and POST /api/alarms: the alarm settings and the alarms active now,
// and a change of the settings through the run's keeper, as the dialog and
// the control socket make theirs.
#include "web/web_server.h"

#include "alarm/alarm_settings_json.h"
#include "alarm/alarm_settings_keeper.h"
#include "run/module_run.h"
#include "web/http_answer.h"
#include "web/request_bodies.h"
#include "web/state_json.h"
#include "web/web_log.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace kelvora {

namespace {

using Status = QHttpServerResponder::StatusCode;

} // namespace

QJsonObject WebServer::AlarmsJson() const {
    return {{QStringLiteral("settings"), AlarmSettingsJson(m_site.Alarms->Settings())},
            {QStringLiteral("active"), ActiveAlarmsJson(m_site.Run.Snapshot().Alarms)}};
}

void WebServer::GetAlarms(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::View))
        return;
    if (m_site.Alarms == nullptr) {
        WriteError(responder, Status::NotFound, QStringLiteral("this run keeps no alarms"));
        return;
    }
    WriteJson(responder, Status::Ok, AlarmsJson());
}

void WebServer::PostAlarms(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::Control))
        return;
    if (m_site.Alarms == nullptr) {
        WriteError(responder, Status::NotFound, QStringLiteral("this run keeps no alarms"));
        return;
    }
    if (!JsonBody(request, responder))
        return;
    const AlarmsBody body = ParseAlarmsBody(request.body());
    QString refusal = body.Error;
    Status status = Status::BadRequest;
    if (body.Change) {
        const AlarmChangeResult result = m_site.Alarms->Change(*body.Change);
        if (result.Settings) {
            // In force now; the page's live updates carry the change too.
            WriteJson(responder, Status::Ok, AlarmsJson());
            return;
        }
        refusal = QString::fromStdString(result.Problem);
        if (result.Fault == AlarmChangeFault::Conflict)
            status = Status::Conflict;
    }
    // Only the token's holders get this far: each refusal is worth a line.
    qCInfo(WebLog).noquote() << "alarm settings from" << request.remoteAddress().toString()
                             << "are refused:" << refusal;
    WriteError(responder, status, refusal);
}

} // namespace kelvora
