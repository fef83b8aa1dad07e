#pragma once

#include "listen_address/listen_address.h"

#include <QString>

namespace kelvora {

// The web page's port when --http names none.
inline constexpr quint16 DefaultHttpPort = 8250;

// --http [HOST][:PORT]: empty for 127.0.0.1:8250, read as --listen is.
inline ParsedListenAddress ParseHttpAddress(const QString& text) {
    return ParseListenAddress(text, QStringLiteral("--http"), DefaultHttpPort);
}

} // namespace kelvora
