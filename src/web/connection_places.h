#pragma once

#include <QHostAddress>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kelvora {

// Places for clients, counted per address, so that no one address takes
// them all: `Total` in all, of which `KeptForLoopback` only the machine's
// own loopback (127.0.0.1, ::1: the operator's browser and tools) may take,
// and at most `PerAddress` for any other address (IPv6 with its /64, which
// one host can fill by itself). The loopback has no limit of its own.
class ConnectionPlaces {
public:
    struct Limits {
        int Total = 0;
        int KeptForLoopback = 0;
        int PerAddress = 0;
    };

    // A place taken; it is free again when this goes, even after the
    // ConnectionPlaces it came from.
    class Place {
    public:
        Place(Place&& other) noexcept = default;
        Place& operator=(Place&& other) noexcept;
        ~Place();

    private:
        friend class ConnectionPlaces;
        struct Counts;
        using Key = std::pair<quint64, quint64>;
        Place(std::shared_ptr<Counts> counts, Key key) : m_counts(std::move(counts)), m_key(key) {}
        void Free();

        std::shared_ptr<Counts> m_counts;
        Key m_key;
    };

    explicit ConnectionPlaces(const Limits& limits);

    // A place for a client at `peer`, or none when it may have no more.
    std::optional<Place> Take(const QHostAddress& peer);
    // Whether Take would give one now.
    bool Open(const QHostAddress& peer) const;
    int Taken() const;
    const Limits& Bounds() const { return m_limits; }

    static bool OwnLoopback(const QHostAddress& peer);

private:
    Limits m_limits;
    std::shared_ptr<Place::Counts> m_counts;
};

} // namespace kelvora
