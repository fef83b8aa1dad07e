#include "web/access_policy.h"

#include "web/bearer_token.h"
#include "web/web_log.h"

namespace kelvora {

namespace {

// The host of a Host header ("127.0.0.1:8250", "[::1]:8250", "localhost").
QByteArrayView HostPart(QByteArrayView header) {
    if (header.startsWith('[')) {
        const qsizetype end = header.indexOf(']');
        // "[::1]:8250" has its ']' at 4, so three bytes from 1 are taken: "::1". Without a ']' the
        // host is empty and names no loopback.
        return end < 0 ? QByteArrayView() : header.sliced(1, end - 1);
    }
    const qsizetype colon = header.indexOf(':');
    return colon < 0 ? header : header.first(colon);
}

} // namespace

AccessPolicy::AccessPolicy(QByteArray token, bool publicView, std::function<std::int64_t()> nowMs)
    : m_token(std::move(token)), m_publicView(publicView), m_nowMs(std::move(nowMs)) {}

bool AccessPolicy::OnLoopback(const QHostAddress& peer, QByteArrayView hostHeader) {
    // Only the machine's own loopback address: the rest of 127.0.0.0/8 is
    // given to containers, port forwards and proxies, which speak for others.
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    const bool loopbackPeer =
        isV4 ? v4 == 0x7F000001 : peer == QHostAddress(QHostAddress::LocalHostIPv6);
    if (!loopbackPeer)
        return false;
    const QByteArrayView host = HostPart(hostHeader);
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    // A name other than localhost does not parse as an address and comes out null, so it is
    // refused without a lookup.
    const QHostAddress named(QString::fromLatin1(host.toByteArray()));
    return !named.isNull() && named.isLoopback();
}

AccessVerdict AccessPolicy::Check(const QHostAddress& peer, QByteArrayView hostHeader,
                                  const std::optional<QByteArray>& offered, Access needed) {
    AccessVerdict verdict;
    if (offered) {
        // The right token is never held up, whatever others sent from the
        // same address: every process of this machine shares the loopback,
        // so holding up an address would let any of them lock out the rest.
        if (SameToken(*offered, m_token)) {
            verdict.Allowed = true;
            verdict.Control = true;
            return verdict;
        }
        // Wrong ones count against the address; those beyond the allowance
        // are answered 429, which tells a careless client to stop, and the
        // log tells the operator that someone guesses. What keeps a guesser
        // out is the token's 128 random bits.
        const std::int64_t now = m_nowMs();
        const bool wasBlocked = m_limiter.BlockedForMs(peer, now) > 0;
        m_limiter.NoteWrongToken(peer, now);
        const std::int64_t wait = m_limiter.BlockedForMs(peer, now);
        if (!wasBlocked && wait > 0)
            qCInfo(WebLog).noquote()
                << WrongTokenLimiter::Allowed << "wrong tokens within a minute from"
                << peer.toString() << "- its next wrong ones are answered 429";
        if (!wasBlocked) {
            verdict.Status = 401;
            verdict.Why = QStringLiteral("the token is wrong");
            return verdict;
        }
        verdict.Status = 429;
        verdict.RetryAfterSeconds = static_cast<int>((wait + 999) / 1000);
        verdict.Why = QStringLiteral("the token is wrong, and too many wrong tokens came from this "
                                     "address; wait %1 s")
                          .arg(verdict.RetryAfterSeconds);
        return verdict;
    }
    if (needed == Access::View && (m_publicView || OnLoopback(peer, hostHeader))) {
        verdict.Allowed = true;
        return verdict;
    }
    verdict.Status = 401;
    verdict.Why = needed == Access::Control
                      ? QStringLiteral("changing anything needs the token")
                      : QStringLiteral("viewing from this address needs the token");
    return verdict;
}

} // namespace kelvora
