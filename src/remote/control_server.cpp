// The server's frame: listening, clients coming and going, the run's events.
#include "remote/control_server.h"

#include "remote/control_replies.h"
#include "remote/control_socket_path.h"
#include "remote/remote_log.h"

#include <QFile>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace kelvora {

ControlServer::ControlServer(ModuleRun& run, QString version, QObject* parent)
    : QObject(parent), m_run(run), m_version(version.toStdString()) {
    m_following.emplace(m_run, static_cast<RunObserver&>(*this));
    m_local.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_local, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_local.nextPendingConnection())
            Accept(new ControlConnection(socket, ++m_lastId, *this));
    });
}

ControlServer::~ControlServer() {
    Close();
    m_following.reset();
}

QString ControlServer::Listen(const QString& name, const QString& tcpAddress) {
    Close();
    const ControlSocketPath where = LocateControlSocket(name);
    if (!where.Error.isEmpty())
        return QStringLiteral("No control socket: %1").arg(where.Error);
    if (!where.Note.isEmpty())
        qCInfo(RemoteLog).noquote() << where.Note;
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
    if (!tcpAddress.isEmpty()) {
        if (const QString error = ListenTcp(tcpAddress); !error.isEmpty()) {
            Close();
            return error;
        }
    }
    return {};
}

QString ControlServer::ListenTcp(const QString& text) {
    const ParsedListenAddress parsed = ParseListenAddress(text);
    if (!parsed.Address)
        return parsed.Error;
    m_tcp = std::make_unique<QTcpServer>();
    if (!m_tcp->listen(parsed.Address->Host, parsed.Address->Port))
        return QStringLiteral("Cannot serve the control protocol on TCP at %1: %2")
            .arg(parsed.Address->Text(), m_tcp->errorString());
    connect(m_tcp.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_tcp->nextPendingConnection())
            Accept(new ControlConnection(socket, ++m_lastId, *this));
    });
    const ListenAddress bound = *TcpAddress();
    qCInfo(RemoteLog).noquote() << "control protocol on TCP at" << bound.Text();
    if (!bound.Host.isLoopback())
        qCWarning(RemoteLog).noquote()
            << "the control protocol on" << bound.Text()
            << "has no authentication: whoever reaches that address can set the temperature";
    return {};
}

void ControlServer::Close() {
    for (ControlConnection* connection : m_connections) {
        connection->Detach();
        connection->deleteLater();
    }
    m_connections.clear();
    m_waiting.clear();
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

std::size_t ControlServer::Watchers() const {
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                  [](const auto* c) { return c->Watching(); }));
}

void ControlServer::Accept(ControlConnection* connection) {
    connection->setParent(this);
    if (m_connections.size() >= MaxClients) {
        qCInfo(RemoteLog).noquote() << connection->Name() << "refused: too many clients";
        // Never listed: it goes once its line is out, or after the grace.
        connection->Refuse(MakeScpiError(scpi::DeviceSpecificError, "too many clients at once (" +
                                                                        std::to_string(MaxClients) +
                                                                        "); connection closed"));
        return;
    }
    m_connections.push_back(connection);
}

void ControlServer::Gone(ControlConnection& connection) {
    std::erase(m_connections, &connection);
    connection.deleteLater();
}

ControlConnection* ControlServer::Find(std::uint64_t id) const {
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [id](const ControlConnection* c) { return c->Id() == id; });
    return it == m_connections.end() ? nullptr : *it;
}

void ControlServer::OnReadingsTaken(const std::optional<Reading>& channel1,
                                    const std::optional<Reading>& channel2) {
    std::string line;
    // A copy: a client that cannot keep up is dropped on the way.
    const std::vector<ControlConnection*> connections = m_connections;
    for (ControlConnection* connection : connections) {
        if (!connection->Watching())
            continue;
        if (line.empty())
            line = WatchLine(QDateTime::fromMSecsSinceEpoch(m_run.Clock().UtcMs(), Qt::UTC),
                             channel1, channel2, m_run.Snapshot().SetPointCelsius());
        connection->SendStreamLine(line);
    }
}

void ControlServer::OnNotice(const Notice& notice) {
    for (ControlConnection* connection : m_connections)
        connection->Errors().Push(MakeScpiError(scpi::DeviceSpecificError, notice.Text));
}

} // namespace kelvora
