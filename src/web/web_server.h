#pragma once

#include "host_runs/host_runs.h"
#include "web/access_policy.h"
#include "web/metrics_text.h"
#include "web/page_files.h"
#include "web/state_json.h"

#include <QAbstractHttpServer>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace kelvora {

class AlarmSettingsKeeper;
class ConnectionGuard;
class LiveFeed;
class ModuleRun;
class PlainClientSocket;
class ProgramRunner;
struct ProgramReading;
class TrendHistory;
class WebSocketHub;

// What the server serves, all of it outliving the server.
struct WebSite {
    ModuleRun& Run;
    // Null when this Kelvora runs no programs.
    ProgramRunner* Program = nullptr;
    const TrendHistory& History;
    LiveFeed& Feed;
    WebSocketHub& Hub;
    AccessPolicy& Access;
    // The run's name (empty without one) and Kelvora's version.
    QString Name;
    QString Version;
    // The run's current log file; empty when it records none.
    std::function<QString()> LogPath;
    // The runs of this host, this one among them; none known when null.
    std::function<std::vector<HostRun>()> Runs = nullptr;
    // The alarm settings and the way they change; none shown when null.
    AlarmSettingsKeeper* Alarms = nullptr;
};

// The HTTP side: the page and its files, the JSON API, the log download,
// /metrics and the upgrade to the live WebSocket (/ws). Qt HttpServer reads
// the requests; this answers them, each with its access checked
// (AccessPolicy), bodies of at most MaxRequestBody, and the usual headers
// (http_answer). See docs/http-api.md.
class WebServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    explicit WebServer(WebSite site, QObject* parent = nullptr);

    // The state as a client sees it: with or without control.
    QJsonObject State(bool control) const;
    // What the state shows beside the run's snapshot; no "control" without `control`.
    StateExtras Extras(std::optional<bool> control) const;
    const PageFiles& Pages() const { return m_pages; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    // web_server.cpp
    bool Upgrade(const QHttpServerRequest& request, QTcpSocket* socket);
    // The plain connection that `socket` was upgraded from, if it was one.
    PlainClientSocket* TakeUpgraded(const QWebSocket& socket);
    void Serve(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // Checks `needed`; false after answering 401 or 429. `control` says
    // whether the client holds the token.
    bool Allowed(const QHttpServerRequest& request, QHttpServerResponder& responder, Access needed,
                 bool* control = nullptr);
    // A POST's body is JSON; false after answering 415.
    static bool JsonBody(const QHttpServerRequest& request, QHttpServerResponder& responder);

    // web_api.cpp
    void GetState(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void GetHistory(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void GetLog(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void GetMetrics(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void GetRuns(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void PostSetPoint(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void PostProgram(const QString& command, const QHttpServerRequest& request,
                     QHttpServerResponder& responder);
    // alarms_api.cpp
    void GetAlarms(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void PostAlarms(const QHttpServerRequest& request, QHttpServerResponder& responder);
    QJsonObject AlarmsJson() const;
    // web_program_api.cpp
    void GetPrograms(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void GetProgramPlan(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void PostProgramRun(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void PostProgramUpload(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // Starts what was read for the client under `name`, and answers.
    void StartProgram(const ProgramReading& reading, const std::string& name,
                      const QHttpServerRequest& request, QHttpServerResponder& responder);

    WebSite m_site;
    PageFiles m_pages;
    // The guard of the connection whose request is being answered, for an
    // answer that streams.
    ConnectionGuard* m_answering = nullptr;
    // Connections handed over for an upgrade, until their WebSocket comes.
    std::vector<QPointer<QTcpSocket>> m_upgrading;
    const MetricsInfo m_metricsInfo{m_site.Name.toStdString(), m_site.Version.toStdString()};
    MetricsCache m_metrics;
};

} // namespace kelvora
