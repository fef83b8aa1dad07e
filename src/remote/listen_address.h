#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace kelvora {

// Where to serve the control protocol over TCP.
struct ListenAddress {
    QHostAddress Host;
    // 0: a free port the system chooses.
    quint16 Port = 0;
    QString Text() const;
};

struct ParsedListenAddress {
    std::optional<ListenAddress> Address;
    // Why `text` is not an address, in a sentence.
    QString Error;
};

// "PORT" (on 127.0.0.1), "HOST:PORT" or "[IPv6]:PORT". HOST is an IP address
// or "localhost"; names are not looked up. PORT is 0 to 65535.
ParsedListenAddress ParseListenAddress(const QString& text);

} // namespace kelvora
