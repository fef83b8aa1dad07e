/*
 * Turns the text of an MQTT URL into scheme, user, host and port, or into a sentence saying why it
 * is refused, and writes the parsed form back as text. Parsing goes left to right over a shrinking
 * view: length and byte checks, then the scheme, the user before '@', and last the host and port.
 * The first failed check returns, so later steps rely on what earlier ones have let through.
 * Decoding and writing share one rule for which characters of a user name stand unescaped, so both
 * must change together.
 */
#include "mqtt/broker_url.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdio>

namespace kelvora {

namespace {

constexpr std::size_t MaxUrlLength = 1024;
constexpr std::size_t MaxHostLength = 253;
constexpr std::size_t MaxLabelLength = 63;

// Leaves Url empty, which is how a caller tells a refusal from a parsed broker.
BrokerUrlResult Refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

// Compares ranges instead of calling std::isalnum, so the locale plays no part and a negative char
// is simply outside them.
bool IsAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Gives -1 for a character that is no hex digit, so the caller can check both digits of an escape
// before combining them.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A scheme in any case, as URLs have them: "MQTT://" is "mqtt://".
bool StartsWithScheme(std::string_view text, std::string_view scheme) {
    // Keeps text[i] in range below. The scheme must be passed in lower case, because the loop
    // folds the text's letters and not the scheme's.
    if (text.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}

// What a user name may hold as it is; anything else is written %XX.
bool PlainInUser(char c) {
    // '%', ':', '@' and '/' are not in the list, so BrokerUrlText escapes them and they cannot
    // pass for separators when its text is parsed again.
    return IsAlnum(c) || std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// The user name with its %XX escapes decoded, or nothing when it holds a
// character a URL may not carry there or decodes to a control byte.
std::optional<std::string> DecodedUser(std::string_view text) {
    std::string user;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be there: in "ab%4" i is 2 and i + 2 equals the size 4, so the name
            // is refused; "ab%40" has size 5 and goes on.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // "%40" gives 4 * 16 + 0 = 64, which is '@'.
            const int byte = high * 16 + low;
            // "%20" passes as a blank, while "%0A" (10) and "%7F" (127) are refused.
            if (byte < 0x20 || byte > 0x7E)
                return std::nullopt;
            user += static_cast<char>(byte);
            // Moves to the second digit; the loop's own ++i then steps past it.
            i += 2;
        } else if (PlainInUser(c)) {
            user += c;
        } else {
            return std::nullopt;
        }
    }
    return user;
}

// Checks the labels between the dots one by one. Dotted digits pass as ordinary labels, so an IPv4
// address needs no branch of its own; its numbers are not range-checked here.
bool ValidHostName(std::string_view host) {
    if (host.empty() || host.size() > MaxHostLength)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label =
            host.substr(start, dot == std::string_view::npos ? host.size() - start : dot - start);
        if (label.empty() || label.size() > MaxLabelLength || label.front() == '-' ||
            label.back() == '-')
            return false;
        for (const char c : label)
            if (!IsAlnum(c) && c != '-')
                return false;
        if (dot == std::string_view::npos)
            return true;
        // After a trailing dot, start equals the size and the next label is empty, so "host." is
        // refused.
        start = dot + 1;
    }
}

} // namespace

BrokerUrlResult ParseBrokerUrl(std::string_view text) {
    if (text.empty())
        return Refuse("The MQTT URL is empty; write it as mqtt://[user@]host[:port].");
    if (text.size() > MaxUrlLength)
        return Refuse("The MQTT URL is longer than " + std::to_string(MaxUrlLength) +
                      " characters.");
    // The casts keep bytes above 0x7F from comparing as negative. A NUL byte is refused here too,
    // so c_str() on the host further down sees the whole of it.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return Refuse("The MQTT URL holds a blank, a control character or a non-ASCII "
                          "character; write it as mqtt://[user@]host[:port].");

    BrokerUrl url;
    std::string_view rest;
    if (StartsWithScheme(text, "mqtt://")) {
        rest = text.substr(7);
    } else if (StartsWithScheme(text, "mqtts://")) {
        url.Tls = true;
        url.Port = 8883;
        rest = text.substr(8);
    } else {
        return Refuse("The MQTT URL must start with mqtt:// or mqtts://.");
    }

    // The user, before any other check: a password must never be echoed.
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = rest.substr(0, at);
        // Looks at the raw text, before decoding: "a:b@host" is refused, but "a%3Ab@host" names
        // the user "a:b".
        if (userInfo.find(':') != std::string_view::npos)
            return Refuse("The MQTT URL holds a password, and a command line is readable by "
                          "other users: give only the user (mqtt://user@host) and put the "
                          "password in the KELVORA_MQTT_PASSWORD environment variable or in "
                          "$XDG_CONFIG_HOME/kelvora/mqtt-password, readable by you alone.");
        // The split is at the first '@'. Without this check the text after it would go on as the
        // host and could be quoted in an error.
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
        // For "[::1]:1884" close is 4, so the host is the 3 characters "::1" and what follows is
        // ":1884".
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return Refuse("In the MQTT URL an IPv6 address in brackets may be followed "
                              "only by :port.");
            hasPort = true;
            port = after.substr(1);
        }
        // Filled just to validate; the host is kept as text. inet_pton needs a terminated string,
        // hence the copy of the view.
        in6_addr address{};
        if (host.size() >= INET6_ADDRSTRLEN ||
            inet_pton(AF_INET6, std::string(host).c_str(), &address) != 1)
            return Refuse("The MQTT URL's host '[" + std::string(host) +
                          "]' is not an IPv6 address.");
    } else {
        // With no colon, substr(0, npos) takes the whole rest. An IPv6 address without brackets is
        // cut at its first colon, so "::1" ends up with an empty host and is refused.
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = rest.substr(colon + 1);
        }
        if (host.empty())
            return Refuse("The MQTT URL names no host.");
        if (!ValidHostName(host))
            return Refuse("The MQTT URL's host '" + std::string(host) +
                          "' is not a host name or an IPv4 address (letters, digits, '-' and "
                          "'.'; an IPv6 address goes in brackets).");
    }

    if (hasPort) {
        if (port.empty())
            return Refuse("The MQTT URL has a ':' after the host but no port number.");
        unsigned long value = 0;
        for (const char c : port) {
            // Testing value before it is multiplied keeps it from overflowing however many digits
            // follow: it can reach 655359 at most, and a further digit is then refused.
            if (c < '0' || c > '9' || value > 65535)
                return Refuse("The MQTT URL's port '" + std::string(port) +
                              "' is not a number from 1 to 65535.");
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        // Catches what the loop lets through on its last digit, such as "70000", and also "0".
        if (value < 1 || value > 65535)
            return Refuse("The MQTT URL's port '" + std::string(port) +
                          "' is not a number from 1 to 65535.");
        url.Port = static_cast<std::uint16_t>(value);
    }
    url.Host = std::string(host);
    return {std::move(url), {}};
}

std::string BrokerUrlText(const BrokerUrl& url) {
    std::string text = url.Tls ? "mqtts://" : "mqtt://";
    if (!url.User.empty()) {
        // Escaped again as in the URL: "user%40x@host" is one user at one host.
        for (const char c : url.User) {
            if (PlainInUser(c)) {
                text += c;
            } else {
                // Room for '%', two hex digits and the terminator; '@' becomes "%40".
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
                text += escaped;
            }
        }
        text += '@';
    }
    // A colon can only mean IPv6 in a parsed host, since ValidHostName refuses it. The brackets
    // keep the address apart from the port.
    if (url.Host.find(':') != std::string::npos)
        text += "[" + url.Host + "]";
    else
        text += url.Host;
    return text + ":" + std::to_string(url.Port);
}

} // namespace kelvora
