/*
 * Tells whether a connection outlives its answer: the version at the end of the request line
 * chooses which option in the Connection header decides.
 */
#include "web/http_keep_alive.h"

#include <QByteArray>
#include <QList>

namespace kelvora {

namespace {

bool Names(QByteArrayView connection, QByteArrayView option) {
    // A list of options: "keep-alive, Upgrade".
    for (const QByteArray& item : connection.toByteArray().split(','))
        if (item.trimmed().compare(option, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool KeepsConnectionOpen(QByteArrayView requestLine, QByteArrayView connection) {
    // Trimmed first, so that a line still carrying its CR LF matches the endings below.
    const QByteArray line = requestLine.toByteArray().trimmed();
    const bool old = line.endsWith(" HTTP/1.0") || line.endsWith(" HTTP/0.9");
    return old ? Names(connection, "keep-alive") : !Names(connection, "close");
}

} // namespace kelvora
