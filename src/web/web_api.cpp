// The JSON API, the log download and /metrics.
#include "web/web_server.h"

#include "program/program_runner.h"
#include "run/module_run.h"
#include "web/connection_guard.h"
#include "web/file_slice.h"
#include "web/history_json.h"
#include "web/history_query.h"
#include "web/http_answer.h"
#include "web/live_feed.h"
#include "web/metrics_text.h"
#include "web/request_bodies.h"
#include "web/runs_json.h"
#include "web/state_json.h"
#include "web/web_log.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QUrl>

namespace kelvora {

namespace {

using Status = QHttpServerResponder::StatusCode;

// The log's name for the browser: its own when that is plain, else a plain one.
QByteArray DownloadName(const QString& path) {
    // Names outside this set, such as "run 1.csv" with its space, are replaced by kelvora.csv.
    // Those that match are ASCII, so toLatin1 loses nothing, and they hold no quote that would end
    // the quoted file name in the header early.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,100}$"));
    const QString name = QFileInfo(path).fileName();
    return plain.match(name).hasMatch() ? name.toLatin1() : QByteArray("kelvora.csv");
}

} // namespace

void WebServer::GetState(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    bool control = false;
    // When Allowed returns false nothing more is written here, as in every handler below: the
    // answer to a refused request is left to Allowed. It also fills in control, which State takes.
    if (Allowed(request, responder, Access::View, &control))
        WriteJson(responder, Status::Ok, State(control));
}

void WebServer::GetHistory(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::View))
        return;
    // Passed on with its percent escapes intact, so that an escaped "&" or "=" inside a value is
    // not taken for a separator.
    const HistoryQuery query = ParseHistoryQuery(request.url().query(QUrl::FullyEncoded));
    if (!query.Read) {
        WriteError(responder, Status::BadRequest, query.Error);
        return;
    }
    WriteAnswer(responder, Status::Ok, "application/json",
                HistoryJson(m_site.History, query.SinceMs), Caching::Never);
}

void WebServer::GetLog(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::View))
        return;
    // Only the run's own log, wherever it is: no path comes from the request.
    const QString path = m_site.LogPath ? m_site.LogPath() : QString();
    if (!request.url().query().isEmpty()) {
        WriteError(responder, Status::BadRequest, QStringLiteral("/api/log takes no query"));
        return;
    }
    auto file = std::make_unique<FileSlice>();
    // No path, a path that is not a regular file and a file that fails to open all get the same
    // 404. isFile comes before Open, so a directory or a FIFO is turned away without an attempt to
    // open it.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file->Open(path)) {
        WriteError(responder, Status::NotFound, QStringLiteral("this run records no log"));
        return;
    }
    // Must come before the write below, while the file is still owned here; after release it may
    // be gone at any time.
    if (m_answering != nullptr)
        m_answering->StreamsFrom(*file);
    // The responder takes ownership of the device and deletes it when it is done, hence release
    // and not get.
    responder.write(file.release(),
                    {{"Content-Type", "text/csv; charset=utf-8"},
                     {"Content-Disposition", "attachment; filename=\"" + DownloadName(path) + "\""},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Referrer-Policy", "no-referrer"}},
                    Status::Ok);
}

void WebServer::GetMetrics(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::View))
        return;
    WriteAnswer(responder, Status::Ok, MetricsContentType,
                m_metrics.Text(m_site.Run.Snapshot(), m_metricsInfo), Caching::Never);
}

void WebServer::GetRuns(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    bool control = false;
    if (!Allowed(request, responder, Access::View, &control))
        return;
    // Records of the runs, read as they stand: no run is asked anything.
    const std::vector<HostRun> runs = m_site.Runs ? m_site.Runs() : std::vector<HostRun>();
    // The second member is SeesAll: either control, as Allowed set it above, or a request from the
    // loopback is enough to see the state of every run.
    const RunsViewer viewer{
        m_site.Name,
        control || AccessPolicy::OnLoopback(request.remoteAddress(), request.value("host")),
        request.value("host"), QHostInfo::localHostName()};
    WriteJson(responder, Status::Ok, RunsJson(runs, viewer));
}

void WebServer::PostSetPoint(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::Control))
        return;
    // Comes after the check of access, so the body is looked at only for a request that may
    // control the run.
    if (!JsonBody(request, responder))
        return;
    const SetPointBody body = ParseSetPointBody(request.body());
    if (!body.Celsius) {
        // Only the token's holders get this far: each refusal is worth a line.
        qCInfo(WebLog).noquote() << "a set point from" << request.remoteAddress().toString()
                                 << "is refused:" << body.Error;
        WriteError(responder, Status::BadRequest, body.Error);
        return;
    }
    // The Set action as from the window: its pause, clamping and reading;
    // its end comes later, through the live updates and the state.
    const std::string text = SetPointText(*body.Celsius);
    // Tenths is dereferenced on the strength of the test of Celsius above, so ParseSetPointBody
    // has to set both or neither.
    const std::uint64_t ticket = m_site.Feed.AskSetPoint(*body.Tenths, text);
    // Accepted and not Ok, because at this point the set point has only been asked for. The ticket
    // identifies the request, and the text is the one handed to the feed.
    WriteJson(responder, Status::Accepted,
              {{QStringLiteral("ticket"), static_cast<double>(ticket)},
               {QStringLiteral("asked"), QString::fromStdString(text)}});
}

void WebServer::PostProgram(const QString& command, const QHttpServerRequest& request,
                            QHttpServerResponder& responder) {
    if (!Allowed(request, responder, Access::Control))
        return;
    ProgramRunner* program = m_site.Program;
    // A run without a program runner counts as Idle. Each of the three branches below refuses in
    // that phase, which is what keeps the null pointer from being used; a new command must refuse
    // Idle as well.
    const ProgramPhase phase = program != nullptr ? program->Phase() : ProgramPhase::Idle;
    QString refusal;
    if (command == QStringLiteral("pause")) {
        // Any phase but Running is refused, so a second pause in a row gets a 409 and changes
        // nothing.
        if (phase != ProgramPhase::Running)
            refusal = QStringLiteral("no program is running");
        else
            program->Pause();
    } else if (command == QStringLiteral("resume")) {
        if (phase != ProgramPhase::Paused)
            refusal = QStringLiteral("no program is paused");
        else
            program->Resume();
    } else {
        // Every command other than "pause" and "resume" ends up here and stops the program, so the
        // caller must pass on only names it knows. A paused program can be stopped too, since only
        // Idle is refused.
        if (phase == ProgramPhase::Idle)
            refusal = QStringLiteral("no program runs");
        else
            program->Stop();
    }
    if (!refusal.isEmpty()) {
        WriteError(responder, Status::Conflict, refusal);
        return;
    }
    // The snapshot is taken after the command was given, so the answer shows the program as the
    // run reports it from then on, not as it was when the request came.
    WriteJson(responder, Status::Ok,
              {{QStringLiteral("program"), ProgramJson(m_site.Run.Snapshot().Program)}});
}

} // namespace kelvora
