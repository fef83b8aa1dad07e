#include "app/window_summons.h"

#include "remote/control_socket_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvora {

Q_LOGGING_CATEGORY(SummonsLog, "kelvora.window", QtInfoMsg)

namespace {

// A request is a window's name and a newline: nothing longer is one.
constexpr qsizetype MaxRequestBytes = 32;
// Connections held at once; one that says nothing holds its place until it
// goes, so a few are plenty for a person's clicks.
constexpr int MaxConnections = 8;

// Sends `line` to the socket at `path` if something listens there, without
// waiting: a full backlog or a stale socket counts as nobody.
bool SendWithoutWaiting(const QString& path, const QByteArray& line) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    if (encoded.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        const ssize_t written =
            ::send(fd, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL);
        sent = written == static_cast<ssize_t>(line.size());
    }
    ::close(fd);
    return sent;
}

} // namespace

QString WindowSocketPath(const QString& controlSocketPath) {
    return QFileInfo(controlSocketPath).absolutePath() + QStringLiteral("/.window");
}

WindowSummons::WindowSummons(std::function<void(SummonedWindow)> open)
    : m_open(std::move(open)), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            Take(socket);
    });
}

WindowSummons::~WindowSummons() {
    m_server->close();
}

QString WindowSummons::Listen(const QString& path) {
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return {};
    return QStringLiteral("cannot listen for the desktop's actions at %1: %2")
        .arg(path, m_server->errorString());
}

void WindowSummons::Take(QLocalSocket* socket) {
    if (m_connections >= MaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_connections;
    // Once, whichever way the connection ends; nothing of it reaches us after.
    const auto drop = [this, socket] {
        socket->disconnect(this);
        --m_connections;
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::disconnected, this, drop);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, drop] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxRequestBytes)
                drop();
            return;
        }
        const QString line = QString::fromUtf8(socket->readLine(MaxRequestBytes + 1)).trimmed();
        drop();
        const std::optional<SummonedWindow> window = SummonedWindowNamed(line);
        if (!window) {
            // Quoted, its control characters escaped: it came from outside.
            qCWarning(SummonsLog) << "a request to open a window names none:" << line;
            return;
        }
        m_open(*window);
    });
}

int SummonRunningWindows(const QString& name, SummonedWindow window) {
    const ControlSocketPath control = LocateControlSocket(name);
    if (control.Path.isEmpty())
        return 0;
    QStringList paths{WindowSocketPath(control.Path)};
    if (name.isEmpty()) {
        // The named runs' folders beside the unnamed run's socket.
        const QDir folder = QFileInfo(control.Path).absoluteDir();
        for (const QString& run : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            paths << folder.filePath(run + QStringLiteral("/.window"));
    }
    const QByteArray line = SummonedWindowName(window).toUtf8() + '\n';
    int reached = 0;
    for (const QString& path : paths)
        if (QFileInfo::exists(path) && SendWithoutWaiting(path, line))
            ++reached;
    return reached;
}

} // namespace kelvora
