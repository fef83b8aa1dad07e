/*
 * Builds what serves a run's page and takes it down again. WebRemote::Start goes through the
 * token, the optional TLS files, the access policy, the hub, the feed, the server and the listener
 * in that order, and stops at the first failure with its sentence. Updates flow from the feed to
 * the hub's clients, while the hub's hello and the feed's extras come from the server. Those two
 * reach the server through m_server, which is still null when they are handed over, so neither may
 * be called before it is made.
 */
#include "web/web_remote.h"

#include "web/access_policy.h"
#include "web/guarded_tcp_server.h"
#include "web/http_token.h"
#include "web/http_url_record.h"
#include "web/live_feed.h"
#include "web/tls_files.h"
#include "web/web_log.h"
#include "web/web_server.h"
#include "web/web_socket_hub.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>

namespace kelvora {

namespace {

// The page's address as a browser on another machine would type it: a
// wildcard address is this machine's name.
QString PageUrl(const ListenAddress& address, quint16 port, bool tls) {
    const bool wildcard = address.Host == QHostAddress::AnyIPv4 ||
                          address.Host == QHostAddress::AnyIPv6 ||
                          address.Host == QHostAddress::Any;
    const QString hostAndPort =
        wildcard ? QStringLiteral("%1:%2").arg(QHostInfo::localHostName()).arg(port)
                 : ListenAddress{address.Host, port}.Text();
    // Both values go in with one arg call, so a percent sign in a scoped IPv6 host is not taken
    // for a place marker.
    return QStringLiteral("%1://%2/")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), hostAndPort);
}

} // namespace

WebRemote::WebRemote(const Setup& setup) : m_setup(setup) {
    m_clock.start();
}

WebRemote::~WebRemote() {
    // Start has no return between making the feed and adding the listener, so a feed means that
    // the listener is registered, even if listening failed later.
    if (m_setup.Alarms != nullptr && m_feed)
        m_setup.Alarms->RemoveListener(*this);
    // The server and its clients go before what they show.
    m_server.reset();
    m_hub.reset();
    m_feed.reset();
    if (!m_urlRecord.isEmpty())
        QFile::remove(m_urlRecord);
}

QString WebRemote::Start(const WebOptions& options, const QString& tokenPath,
                         const QString& urlRecordPath) {
    const HttpTokenLookup token = LoadOrMakeHttpToken(tokenPath);
    if (!token.Token)
        return token.Error;
    std::optional<QSslConfiguration> tls;
    // A certificate that does not load ends the start; it never falls back to plain HTTP.
    if (!options.CertificateFile.isEmpty()) {
        const TlsSetup setup = LoadTls(options.CertificateFile, options.KeyFile);
        if (!setup.Configuration)
            return setup.Error;
        if (!setup.Warning.isEmpty())
            qCWarning(WebLog).noquote() << setup.Warning;
        tls = setup.Configuration;
    }

    m_access = std::make_unique<AccessPolicy>(*token.Token, options.PublicView,
                                              [this] { return m_clock.elapsed(); });
    // The hub and the feed are made before the server, which needs both;
    // the hub's welcome asks the server for the state.
    m_hub = std::make_unique<WebSocketHub>(*m_access, m_setup.Limits.Live, [this](bool control) {
        QByteArray hello = "{\"type\":\"hello\",\"control\":";
        hello += control ? "true" : "false";
        hello += ",\"state\":";
        hello += QJsonDocument(m_server->State(control)).toJson(QJsonDocument::Compact);
        hello += '}';
        return hello;
    });
    m_feed = std::make_unique<LiveFeed>(
        m_setup.Run, m_setup.History,
        // Each client knows from its hello whether it may control.
        [this] { return m_server->Extras(std::nullopt); },
        [this](LiveUpdate& update) { m_hub->Broadcast(update); },
        [this] { return m_hub->Listeners() > 0; });
    m_server = std::make_unique<WebServer>(
        WebSite{m_setup.Run, m_setup.Program, m_setup.History, *m_feed, *m_hub, *m_access,
                m_setup.Name, m_setup.Version, m_setup.LogPath, m_setup.Runs, m_setup.Alarms});
    // Only now, since OnAlarmSettings follows m_feed without a check.
    if (m_setup.Alarms != nullptr)
        m_setup.Alarms->AddListener(*this);

    // The server is its parent, so the listener is deleted with it even when Start returns before
    // bind.
    auto* listener = new GuardedTcpServer(tls, m_setup.Limits.Http, m_server.get());
    const HttpPortChoice port = ListenForPage(*listener, options.Address, m_setup.PortRules);
    if (!port.Listening)
        return port.Error;
    m_server->bind(listener);

    // The port comes from the listener, as the port rules may have taken another than the one
    // asked for.
    m_url = PageUrl(options.Address, listener->serverPort(), tls.has_value());
    if (port.Note.isEmpty())
        qCInfo(WebLog).noquote() << "serving the web page at" << m_url;
    else
        qCInfo(WebLog).noquote() << "serving the web page at" << m_url << "-" << port.Note;
    if (m_server->Pages().DygraphsFolder().isEmpty())
        qCWarning(WebLog) << "dygraphs is not installed (Debian's libjs-dygraphs): the page shows "
                             "no trend";
    if (!tls && !options.Address.Host.isLoopback())
        qCWarning(WebLog).noquote()
            << "the web page is served without TLS on" << options.Address.Text()
            << "- the token crosses the network in clear text; give --http-cert and --http-key";
    // A failed write leaves the page served and m_urlRecord empty, so the destructor removes no
    // file.
    if (!urlRecordPath.isEmpty()) {
        QString error;
        if (WriteHttpUrlRecord(urlRecordPath, m_url, error))
            m_urlRecord = urlRecordPath;
        else
            qCWarning(WebLog).noquote() << "kelvora-cli http-url will not find this page:" << error;
    }
    return {};
}

// The settings passed in are not needed: Extras reads them afresh from the keeper.
void WebRemote::OnAlarmSettings(const AlarmSettings& /*settings*/) {
    m_feed->StateChanged();
}

} // namespace kelvora
