// The server's frame: listening, clients coming, refused, idle and gone.
#include "remote/control_server.h"

#include "remote/control_socket_path.h"
#include "remote/protocol/scpi_error.h"
#include "remote/remote_log.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace kelvora {

namespace {

// A refused client has this long to read why before it is closed.
constexpr int RefusalGraceMs = 2000;
// How often silent TCP clients are looked for when the run is quiet.
constexpr int IdleSweepMs = 1000;

const char* KindName(ControlConnection::Kind kind) {
    return kind == ControlConnection::Kind::Local ? "local" : "TCP";
}

} // namespace

ControlServer::ControlServer(ModuleRun& run, QString version, QObject* parent)
    : QObject(parent), m_run(run), m_instrument(run, version.toStdString()) {
    m_following.emplace(m_run, static_cast<RunObserver&>(*this));
    m_local.setSocketOptions(QLocalServer::UserAccessOption);
    m_local.OnAccepted = [this](int descriptor) {
        Accept(descriptor, ControlConnection::Kind::Local);
    };
    m_idleSweep.setInterval(IdleSweepMs);
    connect(&m_idleSweep, &QTimer::timeout, this, [this] { CloseIdleClients(); });
    // The count starts from the tick at construction, so the first call of NowMs adds only the
    // time since then, not the system's whole tick count.
    m_lastTick = m_run.Ticks().GetTickCount();
}

ControlServer::~ControlServer() {
    // The clients go first, while the instrument their sessions read is
    // still there; those that ended already hold nothing of it.
    for (ControlConnection* connection : std::exchange(m_connections, {})) {
        // Deleted directly, not deferred: left as children, they would be deleted by QObject's
        // destructor, after m_instrument is gone.
        connection->OnEnded = nullptr;
        delete connection;
    }
    Close();
    SetAlarmKeeper(nullptr);
    m_following.reset();
}

// Closes first, so it may be called again to serve elsewhere. The steps are locate, claim, listen
// locally, then TCP, and a failure at one of them undoes those before it.
QString ControlServer::Listen(const QString& name, const std::optional<QString>& tcpAddress) {
    Close();
    const ControlSocketPath where = LocateControlSocket(name);
    if (!where.Error.isEmpty())
        return QStringLiteral("No control socket: %1").arg(where.Error);
    if (!where.Note.isEmpty())
        qCInfo(RemoteLog).noquote() << where.Note;
    // The claim comes before listening, so a path that cannot be claimed ends the call before the
    // socket there is touched.
    if (const QString error = m_claim.Claim(where.Path); !error.isEmpty())
        return error;
    if (!m_local.listen(where.Path)) {
        const QString error = QStringLiteral("Cannot serve the control socket at %1: %2")
                                  .arg(where.Path, m_local.errorString());
        m_claim.Release();
        return error;
    }
    // Only the user may connect (the folder is private too); nothing is
    // ever executed, so read and write are all the socket needs.
    QFile::setPermissions(where.Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                          QFile::WriteUser);
    m_socketPath = where.Path;
    qCInfo(RemoteLog).noquote() << "control socket at" << m_socketPath;
    if (tcpAddress) {
        if (const QString error = ListenTcp(*tcpAddress); !error.isEmpty()) {
            // The local socket already serves by now; Close takes it down too, with its claim, so
            // a bad TCP address leaves nothing half open.
            Close();
            return error;
        }
    }
    return {};
}

// A failed listen leaves m_tcp set but not listening; Listen answers the error with Close, which
// resets it.
QString ControlServer::ListenTcp(const QString& text) {
    const ParsedListenAddress parsed =
        ParseListenAddress(text, QStringLiteral("--listen"), DefaultControlPort);
    if (!parsed.Address)
        return parsed.Error;
    m_tcp = std::make_unique<DescriptorTcpServer>();
    if (!m_tcp->listen(parsed.Address->Host, parsed.Address->Port))
        return QStringLiteral("Cannot serve the control protocol on TCP at %1: %2")
            .arg(parsed.Address->Text(), m_tcp->errorString());
    m_tcp->OnAccepted = [this](int descriptor) {
        Accept(descriptor, ControlConnection::Kind::Tcp);
    };
    m_idleSweep.start();
    // Read back from the listening server, since port 0 in the request becomes a port the system
    // picks.
    const ListenAddress bound = *TcpAddress();
    qCInfo(RemoteLog).noquote() << "control protocol on TCP at" << bound.Text();
    if (!bound.Host.isLoopback())
        qCWarning(RemoteLog).noquote()
            << "the control protocol on" << bound.Text()
            << "has no authentication: whoever reaches that address can set the temperature";
    return {};
}

void ControlServer::Close() {
    // The list is emptied before the first client is dropped, so Clients and Live already see none
    // while Drop runs.
    const std::vector<ControlConnection*> connections = std::exchange(m_connections, {});
    for (ControlConnection* connection : connections) {
        // Drop queues a call to OnEnded; cleared, it leaves that call nothing to do, and this loop
        // alone schedules the deletion.
        connection->OnEnded = nullptr;
        connection->Drop(QStringLiteral("the control server closes"));
        connection->deleteLater();
    }
    m_idleSweep.stop();
    m_tcp.reset();
    // Removes the socket file; then the lock goes.
    m_local.close();
    m_claim.Release();
    m_socketPath.clear();
}

std::optional<ListenAddress> ControlServer::TcpAddress() const {
    if (!m_tcp || !m_tcp->isListening())
        return std::nullopt;
    return ListenAddress{m_tcp->serverAddress(), m_tcp->serverPort()};
}

std::size_t ControlServer::Clients() const {
    return m_connections.size();
}

std::size_t ControlServer::Clients(ControlConnection::Kind kind) const {
    return static_cast<std::size_t>(
        std::count_if(m_connections.begin(), m_connections.end(),
                      [kind](const ControlConnection* c) { return c->Type() == kind; }));
}

std::size_t ControlServer::Watchers() const {
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                  [](const auto* c) { return c->Watching(); }));
}

std::size_t ControlServer::PendingOperations() const {
    std::size_t pending = 0;
    for (ControlConnection* connection : m_connections)
        pending += connection->Session().PendingOperations();
    return pending;
}

// Each kind is counted against its own limit: 32 local clients leave all 16 TCP places free. A
// connection that has ended keeps its place until Ended runs from the event loop.
void ControlServer::Accept(int descriptor, ControlConnection::Kind kind) {
    const std::size_t limit =
        kind == ControlConnection::Kind::Local ? MaxLocalClients : MaxTcpClients;
    if (Clients(kind) >= limit) {
        Refuse(descriptor, "too many " + std::string(KindName(kind)) + " clients at once (" +
                               std::to_string(limit) + "); connection closed");
        return;
    }
    auto* connection = new ControlConnection(
        descriptor, kind, ++m_lastId, m_instrument, m_run.Snapshot(), [this] { return NowMs(); },
        this);
    connection->OnEnded = [this](ControlConnection& ended) { Ended(ended); };
    m_connections.push_back(connection);
    // The first Pump waits for the event loop, when OnEnded is set and the connection is in the
    // list.
    connection->Resume();
}

// A refused client gets a bare socket and no session, so it does not count in Clients. It is
// closed at the first of its end of input, a failure or the end of the grace time.
void ControlServer::Refuse(int descriptor, const std::string& why) {
    auto* socket = new ClientSocket(descriptor, this);
    qCInfo(RemoteLog).noquote() << "client from" << QString::fromStdString(socket->PeerName())
                                << "refused:" << QString::fromStdString(why);
    socket->Write(ScpiErrorEntry(MakeScpiError(scpi::DeviceSpecificError, why)) + "\n");
    socket->FinishWriting();
    const auto done = [socket] {
        socket->Close();
        socket->deleteLater();
    };
    socket->OnInputEnded = done;
    socket->OnFailed = done;
    QTimer::singleShot(RefusalGraceMs, socket, done);
}

void ControlServer::Ended(ControlConnection& connection) {
    std::erase(m_connections, &connection);
    connection.deleteLater();
}

// The walks go over this copy because a call to a session may end connections. A QPointer turns
// null for one deleted meanwhile; one that merely ended stays non-null.
std::vector<QPointer<ControlConnection>> ControlServer::Live() const {
    std::vector<QPointer<ControlConnection>> live;
    for (ControlConnection* connection : m_connections)
        if (!connection->Ended())
            live.emplace_back(connection);
    return live;
}

std::int64_t ControlServer::NowMs() {
    const std::uint32_t tick = m_run.Ticks().GetTickCount();
    // Unsigned subtraction carries over the 32-bit wrap: from 4294967290 to 5 it gives 11. Calls
    // must come less than 4294967296 ms, about 49.7 days, apart, or a whole turn is lost.
    m_nowMs += static_cast<std::uint32_t>(tick - m_lastTick);
    m_lastTick = tick;
    return m_nowMs;
}

// Runs on each snapshot and, while TCP is served, once a second from the sweep timer.
void ControlServer::CloseIdleClients() {
    const std::int64_t now = NowMs();
    for (const QPointer<ControlConnection>& connection : Live()) {
        if (!connection || connection->Type() != ControlConnection::Kind::Tcp)
            continue;
        // A watcher listens, and a session waiting for its set point is busy.
        if (connection->Watching() || connection->Session().PendingOperations() != 0)
            continue;
        // With the default of 10 minutes the count is 600000 ms: a client last heard at 1000 is
        // dropped by the first check at 601000 or later, and the log says 600 s.
        if (now - connection->LastHeardMs() >= m_tcpIdleTimeout.count())
            connection->Drop(
                QStringLiteral("silent for %1 s").arg(m_tcpIdleTimeout.count() / 1000));
    }
}

} // namespace kelvora
