#pragma once

#include "run/run_types.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace kelvora {

// The requests made through the web page and the API, latest last: each
// pending until its outcome is recorded. Bounded: the oldest leave.
class RequestLog {
public:
    static constexpr std::size_t Kept = 16;

    struct Entry {
        std::uint64_t Ticket = 0;
        std::string Asked;
        std::optional<RequestOutcome> Outcome;
    };

    // A new request, pending; the log holds it until Kept later ones came.
    std::shared_ptr<Entry> Add(std::string asked);

    // [{"ticket":n,"asked":"25.0","state":"pending|sent|refused|dropped",
    //   "text":"...","celsius":x|null,"clamped":bool}, ...]
    QJsonArray Json() const;
    // The JSON of one outcome, for the live update that tells it.
    static QJsonObject OutcomeJson(const RequestOutcome& outcome);

private:
    std::deque<std::shared_ptr<Entry>> m_entries;
};

} // namespace kelvora
