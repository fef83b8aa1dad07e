/*
 * Holds back an address after too many wrong tokens, keeping a queue of failure times for each.
 * NoteWrongToken adds at the back and BlockedForMs reads the wait off the front, so the times
 * passed in must not go down. Asking for the wait counts nothing: a failure counts once it is
 * noted.
 */
#include "web/wrong_token_limiter.h"

#include <algorithm>

namespace kelvora {

WrongTokenLimiter::Key WrongTokenLimiter::KeyOf(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // An IPv4 address in IPv6 form (::ffff:a.b.c.d) gets the same key as the plain one.
    if (isV4)
        return {0, v4};
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    quint64 network = 0;
    for (int i = 0; i < 8; ++i)
        network = (network << 8) | v6[i];
    // Apart from every IPv4 address (whose first half is 0).
    return {network, ~quint64(0)};
}

void WrongTokenLimiter::Forget(std::int64_t nowMs) {
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        auto& times = it->second;
        // A failure exactly WindowMs old no longer counts.
        while (!times.empty() && nowMs - times.front() >= WindowMs)
            times.pop_front();
        it = times.empty() ? m_failures.erase(it) : std::next(it);
    }
}

std::int64_t WrongTokenLimiter::BlockedForMs(const QHostAddress& address, std::int64_t nowMs) {
    const auto it = m_failures.find(KeyOf(address));
    if (it == m_failures.end())
        return 0;
    auto& times = it->second;
    while (!times.empty() && nowMs - times.front() >= WindowMs)
        times.pop_front();
    if (times.size() < Allowed)
        return 0;
    // Above 0, as older times are gone: with failures at 0, 1,000, 2,000, 3,000 and 4,000 and now
    // 10,000, it is 0 + 60,000 - 10,000 = 50,000.
    return times.front() + WindowMs - nowMs;
}

void WrongTokenLimiter::NoteWrongToken(const QHostAddress& address, std::int64_t nowMs) {
    const Key key = KeyOf(address);
    if (!m_failures.contains(key) && m_failures.size() >= MaxAddresses) {
        // Also removes queues that BlockedForMs has emptied, so back() below has an element to
        // read.
        Forget(nowMs);
        if (m_failures.size() >= MaxAddresses) {
            // The address whose latest failure is oldest goes.
            const auto quietest = std::min_element(
                m_failures.begin(), m_failures.end(),
                [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); });
            m_failures.erase(quietest);
        }
    }
    auto& times = m_failures[key];
    times.push_back(nowMs);
    // Only the latest `Allowed` decide when the address may try again.
    while (times.size() > Allowed)
        times.pop_front();
}

} // namespace kelvora
