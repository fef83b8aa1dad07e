#pragma once

#include <QByteArrayView>

namespace kelvora {

// Whether a connection stays open for another request after this one's
// answer: HTTP/1.1 unless it says "Connection: close", HTTP/1.0 only when
// it says "Connection: keep-alive". `requestLine` is the request's first
// line ("GET / HTTP/1.0", with or without its end), `connection` its
// Connection header (empty without one).
bool KeepsConnectionOpen(QByteArrayView requestLine, QByteArrayView connection);

} // namespace kelvora
