/*
 * Joins the recorded address of one Kelvora's web page with the HTTP token and prints the result,
 * without talking over the control socket.
 */
#include "cli/http_url_command.h"

#include "web/http_token.h"
#include "web/http_url_record.h"

#include <QJsonObject>

namespace kelvora {

int PrintHttpUrl(const QString& socketPath, CliOutput& output) {
    const std::optional<QString> url = ReadHttpUrlRecord(HttpUrlRecordPath(socketPath));
    if (!url)
        return output.Fail(
            QStringLiteral("this Kelvora serves no web page (start it with --http)"));
    // Unlike the record's path, the token's does not depend on socketPath.
    const HttpTokenLookup token = ReadHttpToken(HttpTokenPath());
    if (!token.Token)
        return output.Fail(token.Error);
    const QString bookmark = BookmarkUrl(*url, *token.Token);
    if (output.Json())
        output.Object({{QStringLiteral("url"), bookmark}});
    else
        output.Line(bookmark);
    return 0;
}

} // namespace kelvora
