#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace kelvora {

// Where a server of the run listens.
struct ListenAddress {
    QHostAddress Host;
    // 0: a free port the system chooses.
    quint16 Port = 0;
    // "127.0.0.1:5025", "[::1]:5025".
    QString Text() const;
};

struct ParsedListenAddress {
    std::optional<ListenAddress> Address;
    // Why `text` is not an address, in a sentence that begins with `option`.
    QString Error;
};

// An option's "[HOST][:PORT]": HOST is an IPv4 address, "[IPv6]" in
// brackets or "localhost" (names are not looked up, so what is bound is what
// was typed), the loopback when left out; PORT is 0 to 65535, `defaultPort`
// when left out. A text without ":" and without "." is a port ("5025"), so
// "" is the loopback at `defaultPort`.
ParsedListenAddress ParseListenAddress(const QString& text, const QString& option,
                                       quint16 defaultPort);

} // namespace kelvora
