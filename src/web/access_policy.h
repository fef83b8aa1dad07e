#pragma once

#include "web/wrong_token_limiter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kelvora {

// What a request wants: to look, or to change something.
enum class Access { View, Control };

struct AccessVerdict {
    bool Allowed = false;
    // The token was offered and is right: control is open to this client.
    bool Control = false;
    // When refused: 401 (no token, or a wrong one) or 429 (a wrong one, after
    // too many from the address).
    int Status = 0;
    QString Why;
    // With 429: seconds until the address may try again.
    int RetryAfterSeconds = 0;
};

// Who may do what. Viewing needs no token from the loopback (127.0.0.1 or
// ::1, with a Host header that names the loopback too, so that a page of
// another site that a name points at this machine gets nothing), nor from
// anywhere with `publicView`; otherwise it needs the token. Control always
// needs it. The right token is always taken; wrong ones count against the
// address (WrongTokenLimiter), and beyond its allowance they are answered
// 429 instead of 401.
class AccessPolicy {
public:
    // `nowMs`: a clock that never goes back, for the limiter.
    AccessPolicy(QByteArray token, bool publicView, std::function<std::int64_t()> nowMs);

    // `offered`: the token the client sent (from its Authorization header or
    // its hello), none when it sent none.
    AccessVerdict Check(const QHostAddress& peer, QByteArrayView hostHeader,
                        const std::optional<QByteArray>& offered, Access needed);

    // A client on this machine's loopback, asking by a loopback name.
    static bool OnLoopback(const QHostAddress& peer, QByteArrayView hostHeader);

private:
    QByteArray m_token;
    bool m_publicView;
    std::function<std::int64_t()> m_nowMs;
    WrongTokenLimiter m_limiter;
};

} // namespace kelvora
