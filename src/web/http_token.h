#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvora {

// $XDG_CONFIG_HOME/kelvora/http-token: the web page's token, one per user,
// whichever program asks (kelvora, kelvora-cli).
QString HttpTokenPath();

struct HttpTokenLookup {
    // 32 lowercase hexadecimal digits: 128 random bits.
    std::optional<QByteArray> Token;
    // Why there is none, in a sentence that names the file.
    QString Error;
};

// The token in `path`, made there first when there is none (0600, from the
// system's random source, written whole before anyone can read it). A file
// that is not the user's alone, or holds no token, is refused, not replaced.
HttpTokenLookup LoadOrMakeHttpToken(const QString& path);
// The token in `path`, without making one (for a client of a server that
// made it).
HttpTokenLookup ReadHttpToken(const QString& path);

} // namespace kelvora
