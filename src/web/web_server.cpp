/*
 * Answers what Qt HttpServer reads from its connections. An ordinary request goes through
 * handleRequest to Serve, which picks the handler by path and method. An upgrade goes to Upgrade,
 * which keeps the connection in m_upgrading until Qt signals the finished WebSocket; TakeUpgraded
 * then finds the connection again and the hub adopts both. State and Extras build what clients are
 * shown, for WebRemote's hello and live feed too. A step that returns false after refusing has
 * already written the answer, so its caller must not write another.
 */
#include "web/web_server.h"

#include "alarm/alarm_settings_json.h"
#include "alarm/alarm_settings_keeper.h"
#include "web/bearer_token.h"
#include "web/connection_guard.h"
#include "web/http_answer.h"
#include "web/live_feed.h"
#include "web/plain_client_socket.h"
#include "web/request_bodies.h"
#include "web/state_json.h"
#include "web/web_log.h"
#include "web/web_socket_hub.h"

#include "run/module_run.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace kelvora {

namespace {

using Status = QHttpServerResponder::StatusCode;
using Method = QHttpServerRequest::Method;

// The page's own script and styles only; it connects back to itself alone.
// dygraphs sets inline styles as it draws.
constexpr char PagePolicy[] = "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                              "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
                              "base-uri 'none'; form-action 'none'";

// A request without the header, or with an upgrade to another protocol, is served as an ordinary
// one.
bool IsUpgrade(const QHttpServerRequest& request) {
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

// "http://host:port" of an Origin header as its host:port, to hold against Host.
QByteArray Authority(const QByteArray& origin) {
    return QUrl(QString::fromLatin1(origin)).authority(QUrl::FullyEncoded).toLatin1().toLower();
}

} // namespace

WebServer::WebServer(WebSite site, QObject* parent)
    : QAbstractHttpServer(parent), m_site(std::move(site)) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        // Takes all that are waiting, not one for each signal, so none is left in Qt's queue.
        while (hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
            PlainClientSocket* carrier = TakeUpgraded(*socket);
            m_site.Hub.Adopt(std::move(socket), carrier);
        }
    });
}

// Finds the connection by the peer's address and port, and drops it from m_upgrading. Null when no
// entry matches or when the connection is not a PlainClientSocket; the hub is then given the
// WebSocket with a null carrier.
PlainClientSocket* WebServer::TakeUpgraded(const QWebSocket& socket) {
    // A connection's peer names it while it is open.
    std::erase_if(m_upgrading, [](const QPointer<QTcpSocket>& connection) {
        // Connections that closed before their WebSocket came are dropped here. This also clears
        // the null pointers, which lets the search below follow each entry without a check.
        return connection.isNull() || connection->state() == QAbstractSocket::UnconnectedState;
    });
    const auto it = std::find_if(m_upgrading.begin(), m_upgrading.end(),
                                 [&socket](const QPointer<QTcpSocket>& connection) {
                                     return connection->peerPort() == socket.peerPort() &&
                                            connection->peerAddress() == socket.peerAddress();
                                 });
    if (it == m_upgrading.end())
        return nullptr;
    // The cast comes before the erase, which makes the iterator invalid. An entry of another
    // socket type is erased as well, as its WebSocket has now come.
    auto* plain = qobject_cast<PlainClientSocket*>(it->data());
    m_upgrading.erase(it);
    return plain;
}

// Control is always given here, as true or false; the live feed calls Extras without it instead.
QJsonObject WebServer::State(bool control) const {
    return StateJson(m_site.Run.Snapshot(), Extras(control));
}

StateExtras WebServer::Extras(std::optional<bool> control) const {
    StateExtras extras;
    extras.Name = m_site.Name;
    extras.Version = m_site.Version;
    extras.NowMs = m_site.Run.Clock().UtcMs();
    extras.Control = control;
    // LogPath may hold no function, and calling an empty std::function throws, so it is tested
    // before its path is.
    extras.Log = m_site.LogPath && !m_site.LogPath().isEmpty();
    extras.Requests = m_site.Feed.Requests().Json();
    // Without a keeper this is a JSON null.
    extras.AlarmSettings = m_site.Alarms != nullptr
                               ? QJsonValue(AlarmSettingsJson(m_site.Alarms->Settings()))
                               : QJsonValue();
    return extras;
}

// For an upgrade the result tells Qt whether to go on with the WebSocket handshake. Any other
// request is answered here, even if only with an error, and gives true.
bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (IsUpgrade(request))
        return Upgrade(request, socket);
    ConnectionGuard* guard = ConnectionGuard::Of(socket);
    QHttpServerResponder responder = makeResponder(request, socket);
    // Checked before Serve, so no handler parses a body that is too long; one of exactly
    // MaxRequestBody bytes still passes.
    if (request.body().size() > MaxRequestBody) {
        WriteError(responder, Status::PayloadTooLarge,
                   QStringLiteral("the body is longer than %1 bytes").arg(MaxRequestBody));
    } else {
        // Set only while Serve runs: a handler that streams its answer must take the guard during
        // its call, and it may be null.
        m_answering = guard;
        Serve(request, responder);
        m_answering = nullptr;
    }
    // The next request waits until this answer is out; the connection may end with it.
    if (guard != nullptr)
        guard->Answered(request.value("connection"));
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& /*request*/, QTcpSocket* /*socket*/) {
    // Every request is answered in handleRequest; it declines only an
    // upgrade, which it has answered already.
}

// True only when the connection may become a WebSocket. Each refusal is written as a plain HTTP
// answer, which is possible only before the handshake.
bool WebServer::Upgrade(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    if (request.url().path() != QStringLiteral("/ws") || request.method() != Method::Get) {
        WriteError(responder, Status::NotFound, QStringLiteral("the live updates are at /ws"));
        return false;
    }
    // A page of another site may not open it in a visitor's browser.
    const QByteArray origin = request.value("origin");
    if (!origin.isEmpty() && Authority(origin) != request.value("host").toLower()) {
        WriteError(responder, Status::Forbidden,
                   QStringLiteral("another site's page may not connect"));
        return false;
    }
    if (m_site.Hub.Full(request.remoteAddress())) {
        qCInfo(WebLog).noquote() << "a live client at" << request.remoteAddress().toString()
                                 << "is refused: no place is free for it";
        WriteError(responder, Status::ServiceUnavailable,
                   QStringLiteral("too many live clients; try again later"),
                   {{"Retry-After", "10"}});
        return false;
    }
    // Done only once the upgrade is accepted: a refused connection keeps its guard.
    if (ConnectionGuard* guard = ConnectionGuard::Of(socket))
        guard->Release();
    // Held by QPointer, since the connection may be deleted before its WebSocket comes; the entry
    // then turns null and TakeUpgraded clears it.
    m_upgrading.emplace_back(socket);
    return true;
}

// On false the answer is out and the caller must return at once. The policy is told three cases
// apart: no header gives no token, "Bearer abc" gives abc, and "Basic abc" gives "?".
bool WebServer::Allowed(const QHttpServerRequest& request, QHttpServerResponder& responder,
                        Access needed, bool* control) {
    const QByteArray authorization = request.value("authorization");
    std::optional<QByteArray> offered;
    if (!authorization.isEmpty())
        // A header of another scheme is a wrong token, not none.
        offered = BearerCredentials(authorization).value_or(QByteArray("?"));
    const AccessVerdict verdict =
        m_site.Access.Check(request.remoteAddress(), request.value("host"), offered, needed);
    // Written before the verdict is acted on, so the caller's value is set on a refusal too.
    if (control != nullptr)
        *control = verdict.Control;
    if (verdict.Allowed)
        return true;
    // 429 tells the client how long to wait; a 401 must name the scheme to use, which HTTP asks of
    // that status.
    if (verdict.Status == 429)
        WriteError(responder, Status::TooManyRequests, verdict.Why,
                   {{"Retry-After", QByteArray::number(verdict.RetryAfterSeconds)}});
    else
        WriteError(responder, Status::Unauthorized, verdict.Why,
                   {{"WWW-Authenticate", "Bearer realm=\"kelvora\""}});
    return false;
}

// Parameters after a semicolon are let through: "application/json; charset=utf-8" passes,
// "application/jsonp" does not.
bool WebServer::JsonBody(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const QByteArray type = request.value("content-type").toLower();
    if (type == "application/json" || type.startsWith("application/json;"))
        return true;
    WriteError(responder, Status::UnsupportedMediaType,
               QStringLiteral("the body is JSON: send Content-Type: application/json"));
    return false;
}

// The path is matched before the method, so a known path with a wrong method gets 405 with Allow,
// and an unknown one 404 whatever its method.
void WebServer::Serve(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    const QString path = request.url().path();
    const Method method = request.method();
    // Knows GET and POST alone: any other value passed as allowed would be told to the client as
    // POST. A POST to /api/state is answered "/api/state takes GET only".
    const auto only = [&](Method allowed) {
        if (method == allowed)
            return true;
        WriteError(
            responder, Status::MethodNotAllowed,
            QStringLiteral("%1 takes %2 only").arg(path, allowed == Method::Get ? "GET" : "POST"),
            {{"Allow", allowed == Method::Get ? "GET" : "POST"}});
        return false;
    };
    // Cut off to leave the bare command: its 13 characters taken from /api/program/pause leave
    // "pause". Words other than pause, resume and stop do not reach PostProgram.
    static const QString programPrefix = QStringLiteral("/api/program/");

    if (path == QStringLiteral("/api/state")) {
        if (only(Method::Get))
            GetState(request, responder);
    } else if (path == QStringLiteral("/api/history")) {
        if (only(Method::Get))
            GetHistory(request, responder);
    } else if (path == QStringLiteral("/api/log")) {
        if (only(Method::Get))
            GetLog(request, responder);
    } else if (path == QStringLiteral("/api/runs")) {
        if (only(Method::Get))
            GetRuns(request, responder);
    } else if (path == QStringLiteral("/metrics")) {
        if (only(Method::Get))
            GetMetrics(request, responder);
    } else if (path == QStringLiteral("/api/alarms")) {
        // Two methods are taken here, so the check for a single one does not fit.
        if (method == Method::Get)
            GetAlarms(request, responder);
        else if (method == Method::Post)
            PostAlarms(request, responder);
        else
            WriteError(responder, Status::MethodNotAllowed,
                       QStringLiteral("/api/alarms takes GET and POST only"),
                       {{"Allow", "GET, POST"}});
    } else if (path == QStringLiteral("/api/setpoint")) {
        if (only(Method::Post))
            PostSetPoint(request, responder);
    } else if (path == QStringLiteral("/api/programs")) {
        if (only(Method::Get))
            GetPrograms(request, responder);
    } else if (path == QStringLiteral("/api/program/plan")) {
        if (only(Method::Get))
            GetProgramPlan(request, responder);
    } else if (path == QStringLiteral("/api/program/run")) {
        if (only(Method::Post))
            PostProgramRun(request, responder);
    } else if (path == QStringLiteral("/api/program/upload")) {
        if (only(Method::Post))
            PostProgramUpload(request, responder);
    } else if (path.startsWith(programPrefix) &&
               QStringList{QStringLiteral("pause"), QStringLiteral("resume"),
                           QStringLiteral("stop")}
                   .contains(path.mid(programPrefix.size()))) {
        if (only(Method::Post))
            PostProgram(path.mid(programPrefix.size()), request, responder);
    } else if (path == QStringLiteral("/ws")) {
        // Only a request without the WebSocket upgrade gets here, as handleRequest sends the
        // others to Upgrade.
        WriteError(responder, Status::UpgradeRequired,
                   QStringLiteral("/ws is a WebSocket: ask with Upgrade: websocket"),
                   {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}});
    } else if (const std::optional<PageFile> file = m_pages.Find(path)) {
        // No access check is made for page files, so a browser can load the page before it has a
        // token. Library files may be cached for a day; the page's own are revalidated.
        if (only(Method::Get))
            WriteAnswer(responder, Status::Ok, file->ContentType, file->Body,
                        file->Library ? Caching::Day : Caching::Revalidate,
                        {{"Content-Security-Policy", PagePolicy}});
    } else {
        WriteError(responder, Status::NotFound, QStringLiteral("nothing is at this path"));
    }
}

} // namespace kelvora
