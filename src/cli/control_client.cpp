/*
 * Talks to the control socket in lines: messages go out ended by a line feed, and complete lines
 * coming back are paired with the queued callbacks in the order of asking. A line that comes while
 * no callback waits goes to OnLine. One single-shot timer serves the whole queue. Socket errors,
 * the time-out, a refusal and the end of the connection all pass through Fail, whose m_failed flag
 * lets the first be told and silences the rest. Connect comes first, and once, since it hooks up
 * the signals and the timer.
 */
#include "cli/control_client.h"

#include "remote/protocol/scpi_error.h"

namespace kelvora {

ControlClient::~ControlClient() {
    // The members go before the QObject base that would cut these
    // connections: the socket, closing as it is destroyed, would otherwise
    // report its end to a client whose timer is already gone.
    m_socket.disconnect(this);
    m_timeout.disconnect(this);
}

void ControlClient::Connect(const QString& path, std::function<void()> connected) {
    m_path = path;
    m_connected = std::move(connected);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("Kelvora did not answer within %1 s").arg(m_responseTimeoutMs / 1000));
    });
    connect(&m_socket, &QLocalSocket::connected, this, [this] {
        if (m_connected)
            m_connected();
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, [this] { ReadLines(); });
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] { Closed(); });
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        switch (m_socket.error()) {
        case QLocalSocket::ServerNotFoundError:
            Fail(QStringLiteral("Kelvora is not running: there is no control socket at %1")
                     .arg(m_path));
            break;
        case QLocalSocket::ConnectionRefusedError:
            Fail(QStringLiteral("Kelvora is not running: nobody answers on the control socket "
                                "at %1")
                     .arg(m_path));
            break;
        case QLocalSocket::PeerClosedError:
            Closed();
            break;
        default:
            Fail(QStringLiteral("Cannot talk to the control socket at %1: %2")
                     .arg(m_path, m_socket.errorString()));
            break;
        }
    });
    m_socket.connectToServer(path);
}

void ControlClient::Ask(const std::string& message,
                        std::function<void(const std::string&)> response) {
    if (m_failed)
        return;
    // Queued before the send: if sending fails at once, Fail empties the queue, and ArmTimeout
    // below then stops the timer instead of starting it.
    m_waiting.push_back(std::move(response));
    Send(message);
    ArmTimeout();
}

void ControlClient::Send(const std::string& message) {
    if (m_failed)
        return;
    const std::string line = message + "\n";
    m_socket.write(line.data(), static_cast<qint64>(line.size()));
    m_socket.flush();
}

// The time runs from the latest question or response, not for each question by itself: at 30000
// ms, with two asked together and the first answered after 10 s, the second has until 40 s.
void ControlClient::ArmTimeout() {
    if (m_waiting.empty())
        m_timeout.stop();
    else
        m_timeout.start(m_responseTimeoutMs);
}

void ControlClient::ReadLines() {
    while (!m_failed && m_socket.canReadLine()) {
        std::string line = m_socket.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // A client beyond Kelvora's limit gets one error entry saying why,
        // before anything it asked; no response of ours starts like one.
        if (std::exchange(m_firstLine, false)) {
            if (const std::optional<ScpiError> refusal = ParseScpiErrorEntry(line);
                refusal && refusal->Code < 0) {
                Fail(QStringLiteral("Kelvora refused the connection: %1")
                         .arg(QString::fromStdString(ScpiErrorDetail(*refusal))),
                     refusal->Code);
                return;
            }
        }
        if (!m_waiting.empty()) {
            // Moved out and popped before the call, so the callback may Ask again, or bring about
            // a Fail that clears the queue, without destroying the function that is running.
            const std::function<void(const std::string&)> response = std::move(m_waiting.front());
            m_waiting.pop_front();
            ArmTimeout();
            response(line);
        } else if (OnLine) {
            OnLine(line);
        }
    }
}

void ControlClient::Closed() {
    // Complete lines that came before the end are still delivered; if one of them is a refusal,
    // its message stands and the Fail below does nothing.
    ReadLines();
    Fail(QStringLiteral("Kelvora closed the control connection"));
}

void ControlClient::Fail(const QString& message, std::optional<int> code) {
    if (m_failed)
        return;
    m_failed = true;
    m_timeout.stop();
    m_waiting.clear();
    if (OnFailed)
        OnFailed(message, code);
}

} // namespace kelvora
