#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace kelvora {

class TrendHistory;

// GET /api/history, and the history part of each live update: what the
// history holds from `sinceMs` on (inclusive; everything without it), as
// compact JSON:
//   {"since":ms|null,"latest":ms|null,"channels":1|2,
//    "rows":[[ms,c1|null,c2|null],...],      readings; null is a gap
//    "setpoints":[[ms,°C],...],              steps, with the one in force at since
//    "losses":[[startMs,endMs|null],...],    the link lost, overlapping since..
//    "alarms":[[ms,"text"],...],             alarms raised and cleared
//    "steps":[[ms,"text"],...]}              a program's steps
// Items at exactly `sinceMs` come again: a client merges by time.
QByteArray HistoryJson(const TrendHistory& history, std::optional<std::int64_t> sinceMs);

} // namespace kelvora
