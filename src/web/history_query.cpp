/*
 * Reads the query of a history request into a time or a sentence of refusal. The first fault found
 * ends the parse with Error set and Read left false; Read becomes true only on success, so callers
 * must look at it before SinceMs, which is also empty when no query was given.
 */
#include "web/history_query.h"

#include "web/quoted_input.h"

#include <QUrlQuery>

namespace kelvora {

namespace {

// A parameter's name or value as the sentence shows it.
QString Shown(const QString& text) {
    return QuotedInput(text, 24);
}

} // namespace

HistoryQuery ParseHistoryQuery(const QString& encodedQuery) {
    HistoryQuery query;
    if (encodedQuery.isEmpty()) {
        query.Read = true;
        return query;
    }
    const QUrlQuery items(encodedQuery);
    bool seen = false;
    std::int64_t since = 0;
    for (const auto& [name, value] : items.queryItems(QUrl::FullyDecoded)) {
        if (name != QStringLiteral("since")) {
            query.Error =
                QStringLiteral("unknown parameter %1: the query is since=<ms>").arg(Shown(name));
            return query;
        }
        if (seen) {
            query.Error = QStringLiteral("since is given twice");
            return query;
        }
        seen = true;
        // The end of year 9999, 253402300799999, has 15 digits; a value that long cannot overflow
        // toLongLong. Signs and blanks fail the digit test.
        bool digits = !value.isEmpty() && value.size() <= 15;
        for (const QChar c : value)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const qlonglong ms = digits ? value.toLongLong() : -1;
        if (!digits || ms > LatestQueryMs) {
            query.Error = QStringLiteral("since=%1 is not a time in ms since 1970 (whole digits, "
                                         "at most the end of year 9999)")
                              .arg(Shown(value));
            return query;
        }
        since = ms;
    }
    // Reached when the text is not empty but yields no parameters.
    if (!seen) {
        query.Error = QStringLiteral("the query is since=<ms>, not %1").arg(Shown(encodedQuery));
        return query;
    }
    query.SinceMs = since;
    query.Read = true;
    return query;
}

} // namespace kelvora
