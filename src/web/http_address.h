#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace kelvora {

// The web page's port when --http names none.
inline constexpr quint16 DefaultHttpPort = 8250;

// Where the web server listens.
struct HttpAddress {
    QHostAddress Host{QHostAddress::LocalHost};
    // 0: a free port the system chooses.
    quint16 Port = DefaultHttpPort;
    // "127.0.0.1:8250", "[::1]:8250".
    QString Text() const;
};

struct ParsedHttpAddress {
    std::optional<HttpAddress> Address;
    // Why the text is no address, in a sentence that names the option.
    QString Error;
};

// --http [HOST][:PORT]: empty for 127.0.0.1:8250; "HOST", ":PORT",
// "HOST:PORT", "[IPv6]" or "[IPv6]:PORT". HOST is an IP address or
// "localhost"; names are not looked up, so what is bound is what was typed.
ParsedHttpAddress ParseHttpAddress(const QString& text);

} // namespace kelvora
