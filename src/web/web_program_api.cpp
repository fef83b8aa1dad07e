// The set-point programs through the API: the programs folder's list, the
// plan ahead, and starting one by its name or from a file the client sends.
#include "web/web_server.h"

#include "program/planned_curve.h"
#include "program/program_file.h"
#include "program/program_runner.h"
#include "run/module_run.h"
#include "web/http_answer.h"
#include "web/program_upload_query.h"
#include "web/request_bodies.h"
#include "web/state_json.h"
#include "web/web_log.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QUrl>

namespace kelvora {

namespace {

using Status = QHttpServerResponder::StatusCode;

// The most names /api/programs lists.
constexpr std::size_t MostListedPrograms = 1000;
// What a program sent without a name goes by.
constexpr char UploadedProgramName[] = "uploaded program";

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the token's holders get this far: each refusal is worth a line.
void Refuse(QHttpServerResponder& responder, Status status, const QHttpServerRequest& request,
            const QString& why) {
    qCInfo(WebLog).noquote() << "a program from" << request.remoteAddress().toString()
                             << "is refused:" << why;
    WriteError(responder, status, why);
}

} // namespace

void WebServer::GetPrograms(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    // The names of the user's files are the controller's to see.
    if (!Allowed(request, responder, Access::Control))
        return;
    QJsonArray programs;
    for (const std::string& name : ProgramNamesIn(ProgramFolder(), MostListedPrograms))
        programs.append(QJsonObject{{QStringLiteral("name"), Text(name)}});
    WriteJson(responder, Status::Ok, {{QStringLiteral("programs"), programs}});
}

void WebServer::GetProgramPlan(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::View))
        return;
    const std::int64_t now = m_site.Run.Clock().UtcMs();
    QJsonArray plan;
    if (m_site.Program != nullptr)
        for (const auto& [ms, celsius] : PlannedCurveFrom(*m_site.Program, now))
            plan.append(QJsonArray{static_cast<double>(ms), celsius});
    WriteJson(responder, Status::Ok,
              {{QStringLiteral("time"), static_cast<double>(now)}, {QStringLiteral("plan"), plan}});
}

void WebServer::PostProgramRun(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::Control) || !JsonBody(request, responder))
        return;
    const ProgramNameBody body = ParseProgramNameBody(request.body());
    if (!body.Name) {
        Refuse(responder, Status::BadRequest, request, body.Error);
        return;
    }
    // By its name in the programs folder alone: nothing else of the file
    // system can be named, nor is told.
    const std::string& name = *body.Name;
    if (!IsProgramName(name)) {
        Refuse(responder, Status::BadRequest, request,
               QStringLiteral("a program is named by its file in the programs folder alone, "
                              "without a path"));
        return;
    }
    if (!QFileInfo(QDir(ProgramFolder()).filePath(Text(name))).isFile()) {
        Refuse(responder, Status::NotFound, request,
               QStringLiteral("no program %1 in the programs folder").arg(Text(name)));
        return;
    }
    StartProgram(LoadNamedProgram(ProgramFolder(), name), name, request, responder);
}

void WebServer::PostProgramUpload(const QHttpServerRequest& request,
                                  QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::Control) || !JsonBody(request, responder))
        return;
    const ProgramUploadQuery query =
        ParseProgramUploadQuery(request.url().query(QUrl::FullyEncoded));
    if (!query.Read) {
        Refuse(responder, Status::BadRequest, request, query.Error);
        return;
    }
    const std::string name = query.Name.value_or(UploadedProgramName);
    if (!IsProgramName(name)) {
        Refuse(responder, Status::BadRequest, request,
               QStringLiteral("a program's name is a file name alone, without a path"));
        return;
    }
    // Read as its file would be, its faults told in the file's sentences.
    StartProgram(ReadProgram(request.body(), name), name, request, responder);
}

void WebServer::StartProgram(const ProgramReading& reading, const std::string& name,
                             const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (m_site.Program == nullptr) {
        Refuse(responder, Status::Conflict, request,
               QStringLiteral("this Kelvora runs no programs"));
        return;
    }
    if (m_site.Program->Phase() != ProgramPhase::Idle) {
        Refuse(responder, Status::Conflict, request,
               QStringLiteral("a program is already under way; stop it first"));
        return;
    }
    if (!reading.Read) {
        Refuse(responder, Status::BadRequest, request, Text(reading.Error));
        return;
    }
    if (const std::string why = m_site.Program->Start(*reading.Read, name); !why.empty()) {
        Refuse(responder, Status::BadRequest, request, Text(why));
        return;
    }
    WriteJson(responder, Status::Ok,
              {{QStringLiteral("program"), ProgramJson(m_site.Run.Snapshot().Program)}});
}

} // namespace kelvora
