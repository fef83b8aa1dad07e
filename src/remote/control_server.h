#pragma once

#include "alarm/alarm_settings_keeper.h"
#include "listen_address/listen_address.h"
#include "remote/control_connection.h"
#include "remote/control_socket_claim.h"
#include "remote/run_instrument.h"
#include "remote/socket_listeners.h"
#include "run/module_run.h"
#include "run/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

class ProgramRunner;

// The control protocol's TCP port when --listen names none: the raw-socket
// port of SCPI instruments.
inline constexpr quint16 DefaultControlPort = 5025;

// Serves the control protocol, IEEE 488.2 / SCPI message exchange (see
// docs/control-protocol.md), to scripts, kelvora-cli, PyVISA and EPICS, on
// the local control socket and, when asked, on TCP. Each connection is an
// instrument session of its own that reads the run's snapshot and asks one
// RunInstrument for the rest; the server follows the run as an observer and
// passes its events on to the sessions, so a set point from a client gets
// the same validation, pause and clamping as the window's.
//
// Local clients and TCP clients have limits of their own, so that peers on
// the network never lock the user's own tools out of the local socket; a TCP
// client that sends nothing for TcpIdleTimeout is closed.
//
// Create it after the run and before the run starts, so it hears the
// channels and the limits; the run must outlive it.
class ControlServer final : public QObject, private RunObserver, private AlarmSettingsListener {
public:
    // Clients served at once; one more gets one line saying why, and is
    // closed.
    static constexpr std::size_t MaxLocalClients = 32;
    static constexpr std::size_t MaxTcpClients = 16;
    static constexpr std::chrono::minutes TcpIdleTimeout{10};

    // `version` is the program's, for *IDN?.
    ControlServer(ModuleRun& run, QString version, QObject* parent = nullptr);
    ~ControlServer() override;
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Serves at the control socket of the Kelvora called `name` (empty: the
    // unnamed one; see LocateControlSocket) and, when `tcpAddress` is given,
    // on TCP there ("[HOST][:PORT]", see ParseListenAddress). Returns
    // an empty string, or a sentence saying why not: another Kelvora already
    // serves at that path, a bad name or address, a port in use. Nothing is
    // served after a failure.
    QString Listen(const QString& name = {}, const std::optional<QString>& tcpAddress = {});
    // Stops serving: the clients are cut off, the socket file and the lock go.
    void Close();

    QString SocketPath() const { return m_socketPath; }
    // The TCP address served, with the port the system chose for port 0.
    std::optional<ListenAddress> TcpAddress() const;
    std::size_t Clients() const;
    std::size_t Clients(ControlConnection::Kind kind) const;
    // Clients that get the watch stream.
    std::size_t Watchers() const;
    // Set points the clients started whose outcome has not come.
    std::size_t PendingOperations() const;

    // Serves the PROGram commands with this runner (null: none runs here).
    void SetProgramRunner(ProgramRunner* runner) { m_instrument.SetProgramRunner(runner); }
    // Serves the ALARm settings through this keeper, which must outlive the
    // server (null: they cannot be set here); every session's registers
    // follow the changes, whoever made them.
    void SetAlarmKeeper(AlarmSettingsKeeper* keeper);
    // The band and time of the "set point reached" alarm: the settling
    // tolerance of a session until its client sets one.
    void SetDefaultTolerance(std::function<SettleCriteria()> tolerance) {
        m_instrument.SetDefaultTolerance(std::move(tolerance));
    }
    // How long a TCP client may stay silent (TcpIdleTimeout unless set).
    void SetTcpIdleTimeout(std::chrono::milliseconds timeout) { m_tcpIdleTimeout = timeout; }

private:
    // RunObserver (control_run_events.cpp): the run's events to the sessions.
    void OnSnapshot(const RunSnapshot& now) override;
    void OnLinkLost(std::int64_t utcMs) override;
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override;
    void OnSetPointSent(const SetPoint& point) override;
    void OnNotice(const Notice& notice) override;
    // control_alarms.cpp: a change of the alarm settings, from anywhere.
    void OnAlarmSettings(const AlarmSettings& settings) override;
    // The connections still served, for a walk that may end some of them.
    std::vector<QPointer<ControlConnection>> Live() const;

    QString ListenTcp(const QString& text);
    void Accept(int descriptor, ControlConnection::Kind kind);
    // Writes `why` to the client as one error entry and closes.
    void Refuse(int descriptor, const std::string& why);
    void Ended(ControlConnection& connection);
    // Closes the TCP clients silent for longer than the time-out.
    void CloseIdleClients();
    // The run's tick count, carried on past its wrap-around.
    std::int64_t NowMs();

    ModuleRun& m_run;
    RunInstrument m_instrument;
    ControlSocketClaim m_claim;
    DescriptorLocalServer m_local;
    std::unique_ptr<DescriptorTcpServer> m_tcp;
    QString m_socketPath;
    // Owned here (children), deleted from the event loop once they end.
    std::vector<ControlConnection*> m_connections;
    std::uint64_t m_lastId = 0;
    std::chrono::milliseconds m_tcpIdleTimeout = TcpIdleTimeout;
    QTimer m_idleSweep;
    std::uint32_t m_lastTick = 0;
    std::int64_t m_nowMs = 0;
    std::optional<Subscription> m_following;
    AlarmSettingsKeeper* m_alarmKeeper = nullptr;
};

} // namespace kelvora
