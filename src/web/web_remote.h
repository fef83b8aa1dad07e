#pragma once

#include "alarm/alarm_settings_keeper.h"
#include "host_runs/host_runs.h"
#include "web/guarded_tcp_server.h"
#include "web/http_address.h"
#include "web/http_port_choice.h"
#include "web/web_socket_hub.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvora {

class AccessPolicy;
class LiveFeed;
class ModuleRun;
class ProgramRunner;
class TrendHistory;
class WebServer;

// The server's limits: on HTTP connections and on the live clients.
struct WebLimits {
    GuardedTcpServer::Limits Http;
    WebSocketHub::Limits Live;
};

// How the web page is served, from the command line.
struct WebOptions {
    ListenAddress Address;
    // Viewing needs no token from any address.
    bool PublicView = false;
    // HTTPS with this certificate and key (PEM); plain HTTP when empty.
    QString CertificateFile;
    QString KeyFile;
};

// The web page of a run and its API, with or without a window: the run's
// history (the last 7 days), the live updates, and the server. The run, its
// history and the program runner must outlive it.
class WebRemote : private AlarmSettingsListener {
public:
    struct Setup {
        ModuleRun& Run;
        ProgramRunner* Program = nullptr;
        // The run's history (a LiveHistory's), kept from before the run started.
        TrendHistory& History;
        QString Name;
        QString Version;
        // The run's current log file; empty when it records none.
        std::function<QString()> LogPath;
        WebLimits Limits{};
        // How the port is chosen when the one asked for is taken.
        HttpPortRules PortRules{};
        // The runs of this host, for /api/runs; none known when null.
        std::function<std::vector<HostRun>()> Runs = nullptr;
        // The alarm settings, for /api/alarms and the state; none when
        // null. It must outlive the WebRemote.
        AlarmSettingsKeeper* Alarms = nullptr;
    };

    explicit WebRemote(const Setup& setup);
    ~WebRemote() override;
    WebRemote(const WebRemote&) = delete;
    WebRemote& operator=(const WebRemote&) = delete;

    // Takes the token from `tokenPath` (made there on first use), listens,
    // and writes the page's address to `urlRecordPath` for kelvora-cli (none
    // when empty). A sentence for standard error when it cannot.
    QString Start(const WebOptions& options, const QString& tokenPath,
                  const QString& urlRecordPath);

    // The page's address ("http://127.0.0.1:8250/"), once listening.
    const QString& Url() const { return m_url; }

private:
    // A change of the alarm settings, from anywhere: the page sees it.
    void OnAlarmSettings(const AlarmSettings& settings) override;

    Setup m_setup;
    QElapsedTimer m_clock;
    std::unique_ptr<AccessPolicy> m_access;
    std::unique_ptr<WebSocketHub> m_hub;
    std::unique_ptr<LiveFeed> m_feed;
    std::unique_ptr<WebServer> m_server;
    QString m_url;
    QString m_urlRecord;
};

} // namespace kelvora
