#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// Where the MQTT broker is: mqtt://[user@]host[:port] (plain TCP, port 1883
// by default) or mqtts://... (TLS checked against the system's CAs, 8883);
// the scheme in any case.
struct BrokerUrl {
    bool Tls = false;
    // Empty when the URL names no user; %XX escapes decoded.
    std::string User;
    // A host name, an IPv4 address, or an IPv6 address without its brackets.
    std::string Host;
    std::uint16_t Port = 1883;
};

struct BrokerUrlResult {
    std::optional<BrokerUrl> Url;
    // Why the text is no broker URL, in a sentence. It never repeats the
    // URL whole, so a password typed into it by mistake is not shown.
    std::string Error;
};

// The --mqtt option read strictly: no password, path, query or fragment, no
// blanks or control bytes, a port between 1 and 65535.
BrokerUrlResult ParseBrokerUrl(std::string_view text);

// mqtt://user@host:port, for logs (there is never a password to leave out),
// the user escaped as in a URL, so that it reads back as the same broker.
std::string BrokerUrlText(const BrokerUrl& url);

} // namespace kelvora
