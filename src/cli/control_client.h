#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace kelvora {

// A client of a running Kelvora's control socket, on the event loop: program
// messages out, one response line for each message with a query. A failure
// (no Kelvora, a refusal, a connection that ends, a response that does not
// come) is told once through OnFailed, and nothing more after it.
class ControlClient final : public QObject {
public:
    // How long a response may take: a set point may wait behind an exchange
    // in progress, or behind a message that waits for the operator.
    static constexpr int ResponseTimeoutMs = 30'000;

    ControlClient() = default;
    // Says nothing: a socket that closes as it goes is no failure to tell.
    ~ControlClient() override;
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Why the talk failed, and the SCPI code when Kelvora gave one (a
    // refused connection).
    std::function<void(const QString& message, std::optional<int> code)> OnFailed;
    // Lines nobody asked for: the watch stream. Its end is a failure too.
    std::function<void(const std::string& line)> OnLine;

    // How long a response may take from now on (ResponseTimeoutMs unless
    // set).
    void SetResponseTimeout(int milliseconds) { m_responseTimeoutMs = milliseconds; }
    // Connects to the socket at `path`; `connected` follows.
    void Connect(const QString& path, std::function<void()> connected);
    // Sends a message whose last unit is a query; `response` gets its
    // response line.
    void Ask(const std::string& message, std::function<void(const std::string&)> response);
    // Sends a message without a query.
    void Send(const std::string& message);

private:
    void ReadLines();
    void Closed();
    void Fail(const QString& message, std::optional<int> code = {});
    void ArmTimeout();

    QLocalSocket m_socket;
    QString m_path;
    std::function<void()> m_connected;
    std::deque<std::function<void(const std::string&)>> m_waiting;
    QTimer m_timeout;
    int m_responseTimeoutMs = ResponseTimeoutMs;
    bool m_firstLine = true;
    bool m_failed = false;
};

} // namespace kelvora
