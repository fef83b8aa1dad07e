#pragma once

#include <QString>

namespace kelvora {

// A piece of a request (a parameter, a member's name) as an error sentence
// shows it: quoted, what cannot be printed as '?', and cut after `longest`
// characters with "..." after the quote.
inline QString QuotedInput(const QString& text, qsizetype longest) {
    QString shown;
    for (const QChar c : text.left(longest))
        shown += c.isPrint() ? c : QChar(u'?');
    return QStringLiteral("'%1'%2").arg(shown,
                                        text.size() > longest ? QStringLiteral("...") : QString());
}

} // namespace kelvora
