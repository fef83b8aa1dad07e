#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kelvora {

// How much time the trend shows: a fixed width, or all of the history.
enum class TrendSpan { TenMinutes, OneHour, EightHours, Day, All };

inline constexpr std::array<TrendSpan, 5> TrendSpans = {TrendSpan::TenMinutes, TrendSpan::OneHour,
                                                        TrendSpan::EightHours, TrendSpan::Day,
                                                        TrendSpan::All};

// The width in milliseconds; nothing for All.
std::optional<std::int64_t> SpanMs(TrendSpan span);
// The button's text ("10 min") and the settings' key ("10min").
QString SpanLabel(TrendSpan span);
QString SpanKey(TrendSpan span);
std::optional<TrendSpan> SpanFromKey(const QString& key);

} // namespace kelvora
