#pragma once

#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

namespace kelvora {

// Wrong tokens, counted per address: after `Allowed` of them within a minute
// an address is blocked until the oldest of its latest `Allowed` is a minute
// old. It holds up only wrong tokens (AccessPolicy takes a right one first).
// An IPv6 address counts with its /64 network, which one host can fill by
// itself; the loopback is one address for every process of this machine.
// Times come from the caller, in ms on a clock that never goes back.
class WrongTokenLimiter {
public:
    static constexpr std::size_t Allowed = 5;
    static constexpr std::int64_t WindowMs = 60'000;
    // Addresses followed at once; beyond that the quietest is forgotten.
    static constexpr std::size_t MaxAddresses = 4096;

    // Ms until `address` may try again; 0 when it may now.
    std::int64_t BlockedForMs(const QHostAddress& address, std::int64_t nowMs);
    void NoteWrongToken(const QHostAddress& address, std::int64_t nowMs);

private:
    using Key = std::pair<quint64, quint64>;
    static Key KeyOf(const QHostAddress& address);
    void Forget(std::int64_t nowMs);

    std::map<Key, std::deque<std::int64_t>> m_failures;
};

} // namespace kelvora
