#pragma once

#include "remote/control_connection.h"
#include "remote/control_socket_claim.h"
#include "remote/listen_address.h"
#include "run/module_run.h"
#include "run/subscription.h"

#include <QDateTime>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpServer;

namespace kelvora {

class ProgramRunner;

// Serves the control protocol to scripts, kelvora-cli, PyVISA and EPICS: one
// request line, one reply line (see README.md), on the local control socket
// and, when asked, on TCP. It follows the run as an observer and asks it
// through the same requests as the window, so a set point from a client gets
// the same validation, pause and clamping.
//
// Create it after the run and before the run starts, so it hears the
// channels and the limits; the run must outlive it.
class ControlServer final : public QObject, private RunObserver, private ControlConnection::Host {
public:
    // Clients served at once; one more is refused with an error line.
    static constexpr std::size_t MaxClients = 32;

    // `version` is the program's, for *IDN?.
    ControlServer(ModuleRun& run, QString version, QObject* parent = nullptr);
    ~ControlServer() override;
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Serves at the control socket of the Kelvora called `name` (empty: the
    // unnamed one; see LocateControlSocket) and, unless `tcpAddress` is
    // empty, on TCP there ("PORT" on 127.0.0.1, or "HOST:PORT"). Returns an
    // empty string, or a sentence saying why not: another Kelvora already
    // serves at that path, a bad name or address, a port in use. Nothing is
    // served after a failure.
    QString Listen(const QString& name = {}, const QString& tcpAddress = {});
    // Stops serving: the clients are cut off, the socket file and the lock go.
    void Close();

    QString SocketPath() const { return m_socketPath; }
    // The TCP address served, with the port the system chose for port 0.
    std::optional<ListenAddress> TcpAddress() const;
    std::size_t Clients() const { return m_connections.size(); }
    // Clients that get the watch stream.
    std::size_t Watchers() const;
    // Clients' set points the run has taken and not yet sent or dropped.
    std::size_t SetRequestsWaiting() const { return m_waiting.size(); }

    // Serves the PROGram commands with this runner (null: none runs here).
    void SetProgramRunner(ProgramRunner* runner) { m_program = runner; }


private:
    // ControlConnection::Host (control_requests.cpp)
    ControlReply Execute(ControlConnection& from, const ControlCommand& command) override;
    void Gone(ControlConnection& connection) override;

    // RunObserver
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override;
    void OnRequestEnded(const RequestOutcome& outcome) override;
    void OnNotice(const Notice& notice) override;

    QString ListenTcp(const QString& text);
    void Accept(ControlConnection* connection);
    ControlConnection* Find(std::uint64_t id) const;

    // control_requests.cpp
    ControlReply ReadTemperature(int channel) const;
    ControlReply LimitsReply() const;
    // Asks the run for a set point for the client `id`; the reply follows
    // when the request has ended.
    void RequestSetPoint(std::uint64_t id, const std::string& value);
    // The tokens of the alarms active now (HIGH1, LINK_LOST), for ALARm?.
    std::vector<std::string> ActiveAlarmTokens() const;
    // control_program.cpp
    ControlReply ProgramCommand(const ControlCommand& command);

    ModuleRun& m_run;
    std::string m_version;
    ControlSocketClaim m_claim;
    QLocalServer m_local;
    std::unique_ptr<QTcpServer> m_tcp;
    QString m_socketPath;
    std::vector<ControlConnection*> m_connections;
    std::uint64_t m_lastId = 0;
    // The client waiting for each set-point ticket.
    std::map<std::uint64_t, std::uint64_t> m_waiting;
    ProgramRunner* m_program = nullptr;
    std::optional<Subscription> m_following;
};

} // namespace kelvora
