#pragma once

#include <QLocalSocket>
#include <QString>

#include <optional>
#include <string>

namespace kelvora {

// A client of a running Kelvora's control socket: one request line, one
// reply line. The calls block; each failure leaves a sentence in Error().
class ControlClient {
public:
    // How long a reply may take: a set point may wait behind an exchange in
    // progress, or behind a message that waits for the operator.
    static constexpr int ReplyTimeoutMs = 30'000;

    // False when no Kelvora answers at `path`; Error() says why and names it.
    bool Connect(const QString& path);
    // The reply to `request` (one line, without its end), or nothing.
    std::optional<std::string> Ask(const std::string& request);
    // The next line the server sends, waiting up to `timeoutMs` (-1: for
    // ever); nothing when it does not come or the connection ends.
    std::optional<std::string> NextLine(int timeoutMs = ReplyTimeoutMs);
    // A line already received, without waiting.
    std::optional<std::string> BufferedLine();

    QLocalSocket& Socket() { return m_socket; }
    const QString& Error() const { return m_error; }

private:
    QLocalSocket m_socket;
    QString m_path;
    QString m_error;
};

} // namespace kelvora
