#pragma once

#include "run/run_types.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <deque>
#include <string>

namespace kelvora {

// The requests made through the web page and the API, latest last: each
// pending until the run tells how it ended, then its outcome. Bounded: the
// oldest leave.
class RequestLog {
public:
    static constexpr std::size_t Kept = 16;

    void Asked(std::uint64_t ticket, const std::string& what);
    // True when the ticket was one of these requests.
    bool Ended(const RequestOutcome& outcome);

    // [{"ticket":n,"asked":"25.0","state":"pending|sent|refused|dropped",
    //   "text":"...","celsius":x|null,"clamped":bool}, ...]
    QJsonArray Json() const;
    // The JSON of one outcome, for the live update that tells it.
    static QJsonObject OutcomeJson(const RequestOutcome& outcome);

private:
    struct Entry {
        std::uint64_t Ticket = 0;
        std::string Asked;
        std::optional<RequestOutcome> Outcome;
    };
    std::deque<Entry> m_entries;
};

} // namespace kelvora
