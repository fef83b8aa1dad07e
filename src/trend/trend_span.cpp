/*
 * Gives each span its width in milliseconds, its button text and its settings key, and finds a
 * span again from a key.
 */
#include "trend/trend_span.h"

namespace kelvora {

std::optional<std::int64_t> SpanMs(TrendSpan span) {
    constexpr std::int64_t Minute = 60 * 1000;
    switch (span) {
    case TrendSpan::TenMinutes:
        return 10 * Minute;
    case TrendSpan::OneHour:
        return 60 * Minute;
    case TrendSpan::EightHours:
        return 8 * 60 * Minute;
    case TrendSpan::Day:
        return 24 * 60 * Minute;
    case TrendSpan::All:
        break;
    }
    return std::nullopt;
}

QString SpanLabel(TrendSpan span) {
    switch (span) {
    case TrendSpan::TenMinutes:
        return QStringLiteral("10 min");
    case TrendSpan::OneHour:
        return QStringLiteral("1 h");
    case TrendSpan::EightHours:
        return QStringLiteral("8 h");
    case TrendSpan::Day:
        return QStringLiteral("24 h");
    case TrendSpan::All:
        break;
    }
    return QStringLiteral("All");
}

// The label without spaces, in lower case: "10 min" becomes "10min". A changed label changes the
// key too, so a span saved under the old one is no longer found.
QString SpanKey(TrendSpan span) {
    return SpanLabel(span).remove(QLatin1Char(' ')).toLower();
}

// Compares with SpanKey's own output; an unknown or empty key gives nothing.
std::optional<TrendSpan> SpanFromKey(const QString& key) {
    for (const TrendSpan span : TrendSpans)
        if (SpanKey(span) == key)
            return span;
    return std::nullopt;
}

} // namespace kelvora
