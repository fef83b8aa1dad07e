/*
 * Reads the text of a broker URL into its parts and writes such parts back as text. Parsing works
 * from left to right: the scheme is cut off first, then the user, and what remains is split into
 * host and port. The first fault found ends it with a sentence for the operator, so later steps
 * can rely on what earlier ones have checked.
 */
#include "mqtt/broker_url.h"

#include <arpa/inet.h>

#include <QString>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace kelvora {

namespace {

constexpr std::size_t MaxUrlLength = 1024;
constexpr std::size_t MaxHostLength = 253;

// A refusal has no Url and a success has an empty Error, so callers can test either.
BrokerUrlResult Refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The user name with its %XX escapes decoded, or nothing when it holds a
// character a URL may not carry there or decodes to anything but printable
// ASCII (a control byte, or a byte past 0x7E, which QUrl reads as UTF-8).
std::optional<std::string> DecodedUser(std::string_view text) {
    QUrl url;
    url.setUserName(Latin1(text), QUrl::StrictMode);
    // The check is made on the decoded text: "a%40b" gives "a@b", while "%0A" is fine as an escape
    // but decodes to a line feed and is refused.
    const QString user = url.userName(QUrl::FullyDecoded);
    if (!url.isValid() ||
        !std::all_of(user.begin(), user.end(), [](QChar c) { return c >= u' ' && c <= u'~'; }))
        return std::nullopt;
    return user.toStdString();
}

// A host name or an IPv4 address, in lower case (an IDN in its xn-- form), or
// nothing. QUrl also takes '_', a final '.' and names longer than DNS allows;
// they stay refused, so a name is letters, digits, '-' and '.' only.
std::optional<std::string> HostName(std::string_view host) {
    const QByteArray name = QUrl::toAce(Latin1(host));
    // The empty name is tested first, so back() is not reached with an empty host.
    if (name.isEmpty() || host.size() > MaxHostLength || host.find('_') != std::string_view::npos ||
        host.back() == '.')
        return std::nullopt;
    return name.toStdString();
}

bool IsIpv6Address(std::string_view host) {
    in6_addr address{};
    // INET6_ADDRSTRLEN counts the final null, hence "less than". The copy is needed because
    // inet_pton wants a null-terminated string, which a string_view does not promise.
    return host.size() < INET6_ADDRSTRLEN &&
           inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
}

} // namespace

BrokerUrlResult ParseBrokerUrl(std::string_view text) {
    if (text.empty())
        return Refuse("The MQTT URL is empty; write it as mqtt://[user@]host[:port].");
    if (text.size() > MaxUrlLength)
        return Refuse("The MQTT URL is longer than " + std::to_string(MaxUrlLength) +
                      " characters.");
    // From here on each byte is between 0x21 and 0x7E, so the Latin-1 conversions lose nothing and
    // the messages that quote a host or port stay on one line.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return Refuse("The MQTT URL holds a blank, a control character or a non-ASCII "
                          "character; write it as mqtt://[user@]host[:port].");

    BrokerUrl url;
    const QString scheme = Latin1(text.substr(0, 8));
    if (scheme.startsWith(u"mqtts://", Qt::CaseInsensitive)) {
        url.Tls = true;
        url.Port = 8883;
    } else if (!scheme.startsWith(u"mqtt://", Qt::CaseInsensitive)) {
        return Refuse("The MQTT URL must start with mqtt:// or mqtts://.");
    }
    std::string_view rest = text.substr(url.Tls ? 8 : 7);

    // The user, before any other check: a password must never be echoed.
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, at);
        // Looked for before the second '@', so that "u:p@q@host" gets the advice about passwords.
        // No message in this block quotes the text.
        if (userInfo.find(':') != std::string_view::npos)
            return Refuse("The MQTT URL holds a password, and a command line is readable by "
                          "other users: give only the user (mqtt://user@host) and put the "
                          "password in the KELVORA_MQTT_PASSWORD environment variable or in "
                          "$XDG_CONFIG_HOME/kelvora/mqtt-password, readable by you alone.");
        if (rest.find('@', at + 1) != std::string_view::npos)
            return Refuse("The MQTT URL has more than one '@'; write an '@' in the user name "
                          "as %40.");
        if (userInfo.empty())
            return Refuse("The MQTT URL has an '@' but no user name before it.");
        const std::optional<std::string> user = DecodedUser(userInfo);
        if (!user)
            return Refuse("The user name in the MQTT URL may hold letters, digits, -._~ and "
                          "%XX escapes of printable characters.");
        url.User = *user;
        rest = rest.substr(at + 1);
    }

    if (rest.find_first_of("/?#") != std::string_view::npos)
        return Refuse("The MQTT URL must end after the host and port: it takes no path, query "
                      "or fragment.");

    std::string_view host;
    std::string_view port;
    bool hasPort = false;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return Refuse("The MQTT URL opens an IPv6 address with '[' but does not close it.");
        // For "[::1]:1884" the bracket closes at index 4, so the host is "::1", what follows is
        // ":1884" and the port is "1884".
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return Refuse("In the MQTT URL an IPv6 address in brackets may be followed "
                              "only by :port.");
            hasPort = true;
            port = after.substr(1);
        }
        // inet_pton, not QUrl: QUrl also takes a zone ("%25eth0") and IPvFuture.
        if (!IsIpv6Address(host))
            return Refuse("The MQTT URL's host '[" + std::string(host) +
                          "]' is not an IPv6 address.");
        url.Host = std::string(host);
    } else {
        const std::size_t colon = rest.find(':');
        // Without a colon the count is npos and the host is all of the rest. An IPv6 address
        // without brackets does not get through: "fe80::1" splits into host "fe80" and port ":1",
        // which is refused below.
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = rest.substr(colon + 1);
        }
        if (host.empty())
            return Refuse("The MQTT URL names no host.");
        const std::optional<std::string> name = HostName(host);
        if (!name)
            return Refuse("The MQTT URL's host '" + std::string(host) +
                          "' is not a host name or an IPv4 address (letters, digits, '-' and "
                          "'.'; an IPv6 address goes in brackets).");
        url.Host = *name;
    }

    // The flag tells "host:" from "host": the first is refused, the second keeps the default port
    // of its scheme.
    if (hasPort) {
        if (port.empty())
            return Refuse("The MQTT URL has a ':' after the host but no port number.");
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The 16-bit type makes from_chars report 65536 as out of range. The end test catches
        // trailing text such as "1883x", and zero is refused separately.
        if (error != std::errc() || end != port.data() + port.size() || value == 0)
            return Refuse("The MQTT URL's port '" + std::string(port) +
                          "' is not a number from 1 to 65535.");
        url.Port = value;
    }
    return {std::move(url), {}};
}

std::string BrokerUrlText(const BrokerUrl& url) {
    // The user escaped again: "user%40x@host" is one user at one host.
    const QByteArray user =
        QUrl::toPercentEncoding(QString::fromStdString(url.User), "!$&'()*+,;=");
    // Only an IPv6 address has a colon in Host, so the colon decides on the brackets. A ':' in the
    // user is escaped above, because ParseBrokerUrl would take it for the start of a password.
    const std::string host =
        url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host;
    return (url.Tls ? "mqtts://" : "mqtt://") + (user.isEmpty() ? "" : user.toStdString() + "@") +
           host + ":" + std::to_string(url.Port);
}

} // namespace kelvora
