#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

// The log's time stamps: ISO 8601 in UTC with milliseconds and a Z,
// "2026-12-14T09:30:07.412Z", as milliseconds since 1970-01-01T00:00:00Z.
// Years 1970 to 9999; nothing else is a log time.
inline constexpr std::int64_t LatestLogTimeMs = 253402300799999; // 9999-12-31T23:59:59.999Z

// The time a stamp stands for, or nothing when it is not exactly of that form
// or names no real moment (a 30 February, an hour 24, a leap second).
std::optional<std::int64_t> ParseLogTime(std::string_view text);

// The stamp for a time in 0..LatestLogTimeMs.
std::string FormatLogTime(std::int64_t ms);

} // namespace kelvora
