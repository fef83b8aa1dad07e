#include "cli/control_client.h"

namespace kelvora {

namespace {

constexpr int ConnectTimeoutMs = 5000;

} // namespace

bool ControlClient::Connect(const QString& path) {
    m_path = path;
    m_socket.connectToServer(path);
    if (m_socket.waitForConnected(ConnectTimeoutMs))
        return true;
    switch (m_socket.error()) {
    case QLocalSocket::ServerNotFoundError:
        m_error =
            QStringLiteral("Kelvora is not running: there is no control socket at %1").arg(path);
        break;
    case QLocalSocket::ConnectionRefusedError:
        m_error = QStringLiteral("Kelvora is not running: nobody answers on the control socket "
                                 "at %1")
                      .arg(path);
        break;
    default:
        m_error = QStringLiteral("Cannot connect to the control socket at %1: %2")
                      .arg(path, m_socket.errorString());
        break;
    }
    return false;
}

std::optional<std::string> ControlClient::Ask(const std::string& request) {
    const std::string line = request + "\n";
    m_socket.write(line.data(), static_cast<qint64>(line.size()));
    m_socket.flush();
    return NextLine();
}

std::optional<std::string> ControlClient::BufferedLine() {
    if (!m_socket.canReadLine())
        return std::nullopt;
    std::string line = m_socket.readLine().toStdString();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<std::string> ControlClient::NextLine(int timeoutMs) {
    for (;;) {
        if (std::optional<std::string> line = BufferedLine())
            return line;
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_error = QStringLiteral("Kelvora closed the control connection");
            return std::nullopt;
        }
        if (!m_socket.waitForReadyRead(timeoutMs)) {
            if (m_socket.state() == QLocalSocket::ConnectedState) {
                m_error =
                    QStringLiteral("Kelvora did not answer within %1 s").arg(timeoutMs / 1000);
                return std::nullopt;
            }
        }
    }
}

} // namespace kelvora
