#pragma once

#include "remote/control_server.h"
#include "run/support/run_rig.h"
#include "support/virtual_time_pump.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kelvora::test {

// Runs the Qt event loop in real time until `done` holds, for at most
// `timeoutMs`: socket bytes cross between the clients and the server here.
// Virtual time moves meanwhile only while the run has work in hand (a Set's
// pause and frames), so polls come only where a test runs the loop itself.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below, so the deadline is kept.
    QTimer wake;
    wake.start(1);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (PumpStep())
            PumpStep()();
    }
    return true;
}

// A client of the control socket, as a script would be.
class TestClient {
public:
    explicit TestClient(const QString& path) {
        Socket.connectToServer(path);
        Socket.waitForConnected(2000);
    }

    bool Connected() const { return Socket.state() == QLocalSocket::ConnectedState; }

    void Send(const std::string& bytes) {
        Socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        Socket.flush();
    }

    // The next line from the server, without its end.
    std::optional<std::string> Line(int timeoutMs = 5000) {
        if (!PumpUntil([this] { return Socket.canReadLine() || !Connected(); }, timeoutMs) ||
            !Socket.canReadLine())
            return std::nullopt;
        std::string line = Socket.readLine().toStdString();
        line.pop_back();
        return line;
    }

    // One request and its reply; "(no reply)" when none came.
    std::string Ask(const std::string& request) {
        Send(request + "\n");
        return Line().value_or("(no reply)");
    }

    // Waits until the server has closed the connection.
    bool Closed() {
        return PumpUntil([this] { return !Connected(); });
    }

    QLocalSocket Socket;
};

// A client on a plain socket, local or TCP, that this process does not read
// for unless asked: for clients that half-close, that do not read, or that
// read a batch as it comes.
class PlainClient {
public:
    // The local socket at `path`.
    explicit PlainClient(const QString& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        Connect(reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // TCP on the loopback.
    explicit PlainClient(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connect(reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~PlainClient() { Close(); }
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // As much of `bytes` as the kernel takes now; false once the server has
    // closed the connection.
    bool Send(std::string_view bytes, std::size_t* taken = nullptr) {
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (taken != nullptr)
            *taken = sent > 0 ? static_cast<std::size_t>(sent) : 0;
        return sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }
    // All of `bytes`, the event loop run while the kernel is full; false
    // when the server closed or took nothing more for a few seconds.
    bool SendAll(std::string_view bytes) {
        QElapsedTimer clock;
        clock.start();
        while (!bytes.empty()) {
            if (clock.elapsed() > 5000)
                return false;
            std::size_t taken = 0;
            if (!Send(bytes, &taken))
                return false;
            bytes.remove_prefix(taken);
            // The server takes the bytes from the kernel on the event loop.
            if (!bytes.empty())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Tells the server it has sent all it will, and keeps reading.
    void ShutdownWrite() { ::shutdown(m_fd, SHUT_WR); }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Takes what has come, up to `most` bytes; true once the server has
    // ended the connection.
    bool Read(std::size_t most = SIZE_MAX) {
        char bytes[65536];
        for (std::size_t taken = 0; taken < most;) {
            const ssize_t got =
                ::recv(m_fd, bytes, std::min(sizeof bytes, most - taken), MSG_DONTWAIT);
            if (got > 0) {
                Received.append(bytes, static_cast<std::size_t>(got));
                taken += static_cast<std::size_t>(got);
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_ended = true;
            break;
        }
        return m_ended;
    }
    // Runs the event loop until the server has ended the connection.
    bool ReadToEnd(int timeoutMs = 5000) {
        return PumpUntil([this] { return Read(); }, timeoutMs);
    }
    std::size_t LinesReceived() const {
        return static_cast<std::size_t>(std::count(Received.begin(), Received.end(), '\n'));
    }

    std::string Received;

private:
    void Connect(const sockaddr* address, socklen_t size) {
        if (::connect(m_fd, address, size) != 0 && errno != EINPROGRESS) {
            Close();
            return;
        }
        // TCP connects in the background; wait until it has.
        PumpUntil([this] {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            return ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
        });
    }

    int m_fd = -1;
    bool m_ended = false;
};

// A run on the virtual module with a control server listening at the
// unnamed socket in a runtime folder of its own.
struct RemoteRig {
    explicit RemoteRig(ModuleModel::Settings settings = TwoChannelHeatCool(),
                       std::string description = "Heat/Cool Module")
        : Rig(settings, std::move(description)) {
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
        Rig.Clock.SetUtcMs(
            QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch());
        Error = Server.Listen();
    }

    QString SocketPath() const { return Runtime.path() + QStringLiteral("/kelvora/control"); }
    // The frames the module received from the `from`-th on.
    std::vector<std::string> Frames(std::size_t from = 0) const { return Rig.Lines(from); }

    QTemporaryDir Runtime;
    RunRig Rig;
    ControlServer Server{Rig.Run, QStringLiteral("1.7.0")};
    PumpingVirtualTime Pumping{[this] {
        if (Rig.Run.Busy())
            Rig.Loop.RunFor(10);
    }};
    // What Listen said; empty when it serves.
    QString Error;
};

} // namespace kelvora::test
