#pragma once

#include "remote/control_server.h"
#include "run/support/run_rig.h"
#include "support/virtual_time_pump.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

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
    wake.start(5);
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

// A run on the virtual module with a control server listening at the
// unnamed socket in a runtime folder of its own.
struct RemoteRig {
    explicit RemoteRig(ModuleModel::Settings settings = TwoChannelHeatCool(),
                       std::string description = "Heat/Cool Module")
        : Rig(settings, std::move(description)) {
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
        Rig.Clock.SetUtcMs(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch());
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
