#pragma once

#include "log_format/log_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kelvora {

// The latest time a query may name: the latest a log's time stamp can say.
inline constexpr std::int64_t LatestQueryMs = LatestLogTimeMs;

struct HistoryQuery {
    // From this time on (ms since 1970, UTC, inclusive); none: all there is.
    std::optional<std::int64_t> SinceMs;
    bool Read = false;
    // Why the query is refused, in a sentence.
    QString Error;
};

// GET /api/history's query, as it came in the URL (still %-encoded): none,
// or since=<ms> once, whole decimal digits from 0 to the end of year 9999.
// Any other parameter is refused, so a typing error is not silently ignored.
HistoryQuery ParseHistoryQuery(const QString& encodedQuery);

} // namespace kelvora
