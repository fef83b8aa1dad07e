#include "web/connection_places.h"

namespace kelvora {

struct ConnectionPlaces::Place::Counts {
    int Loopback = 0;
    int Others = 0;
    std::map<Key, int> PerAddress;
};

namespace {

// The loopback's own key: no other address has it.
constexpr std::pair<quint64, quint64> LoopbackKey{~quint64(0), ~quint64(0)};

std::pair<quint64, quint64> KeyOf(const QHostAddress& peer) {
    if (ConnectionPlaces::OwnLoopback(peer))
        return LoopbackKey;
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        return {0, v4};
    const Q_IPV6ADDR v6 = peer.toIPv6Address();
    quint64 network = 0;
    for (int i = 0; i < 8; ++i)
        network = (network << 8) | v6[i];
    // Apart from every IPv4 address, whose first half is 0.
    return {network, ~quint64(1)};
}

} // namespace

ConnectionPlaces::Place& ConnectionPlaces::Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        Free();
        m_counts = std::move(other.m_counts);
        m_key = other.m_key;
    }
    return *this;
}

ConnectionPlaces::Place::~Place() {
    Free();
}

void ConnectionPlaces::Place::Free() {
    if (!m_counts)
        return;
    if (m_key == LoopbackKey) {
        --m_counts->Loopback;
    } else {
        --m_counts->Others;
        const auto it = m_counts->PerAddress.find(m_key);
        if (it != m_counts->PerAddress.end() && --it->second <= 0)
            m_counts->PerAddress.erase(it);
    }
    m_counts.reset();
}

ConnectionPlaces::ConnectionPlaces(const Limits& limits)
    : m_limits(limits), m_counts(std::make_shared<Place::Counts>()) {}

bool ConnectionPlaces::OwnLoopback(const QHostAddress& peer) {
    // As AccessPolicy has it: the rest of 127.0.0.0/8 speaks for others
    // (containers, port forwards, proxies).
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? v4 == 0x7F000001 : peer == QHostAddress(QHostAddress::LocalHostIPv6);
}

int ConnectionPlaces::Taken() const {
    return m_counts->Loopback + m_counts->Others;
}

bool ConnectionPlaces::Open(const QHostAddress& peer) const {
    if (Taken() >= m_limits.Total)
        return false;
    const auto key = KeyOf(peer);
    if (key == LoopbackKey)
        return true;
    if (m_counts->Others >= m_limits.Total - m_limits.KeptForLoopback)
        return false;
    const auto it = m_counts->PerAddress.find(key);
    return it == m_counts->PerAddress.end() || it->second < m_limits.PerAddress;
}

std::optional<ConnectionPlaces::Place> ConnectionPlaces::Take(const QHostAddress& peer) {
    if (!Open(peer))
        return std::nullopt;
    const auto key = KeyOf(peer);
    if (key == LoopbackKey) {
        ++m_counts->Loopback;
    } else {
        ++m_counts->Others;
        ++m_counts->PerAddress[key];
    }
    return Place(m_counts, key);
}

} // namespace kelvora
