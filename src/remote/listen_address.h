#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace kelvora {

// Where to serve the control protocol over TCP.
struct ListenAddress {
    // The raw-socket port of SCPI instruments.
    static constexpr quint16 DefaultPort = 5025;

    QHostAddress Host;
    // 0: a free port the system chooses.
    quint16 Port = DefaultPort;
    QString Text() const;
};

struct ParsedListenAddress {
    std::optional<ListenAddress> Address;
    // Why `text` is not an address, in a sentence.
    QString Error;
};

// "[HOST][:PORT]": HOST is an IPv4 address, "[IPv6]" in brackets or
// "localhost" (names are not looked up), the loopback when left out; PORT
// is 0 to 65535, 5025 when left out. A text without ":" and without "." is a
// port ("5025"), so "" is 127.0.0.1:5025.
ParsedListenAddress ParseListenAddress(const QString& text);

} // namespace kelvora
