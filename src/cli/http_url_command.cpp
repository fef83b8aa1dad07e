#include "cli/http_url_command.h"

#include "cli/cli_replies.h"
#include "web/http_token.h"
#include "web/http_url_record.h"

#include <QJsonObject>

#include <cstdio>

namespace kelvora {

namespace {

int Fail(const CliOptions& options, const QString& message) {
    if (options.Json) {
        const QByteArray line = JsonLine(
            {{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}});
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    } else {
        std::fprintf(stderr, "kelvora-cli: %s\n", message.toLocal8Bit().constData());
    }
    return 1;
}

} // namespace

int PrintHttpUrl(const CliOptions& options, const QString& socketPath) {
    const std::optional<QString> url = ReadHttpUrlRecord(HttpUrlRecordPath(socketPath));
    if (!url)
        return Fail(options,
                    QStringLiteral("this Kelvora serves no web page (start it with --http)"));
    const HttpTokenLookup token = ReadHttpToken(HttpTokenPath());
    if (!token.Token)
        return Fail(options, token.Error);
    const QString bookmark = BookmarkUrl(*url, *token.Token);
    const QByteArray line =
        options.Json ? JsonLine({{QStringLiteral("url"), bookmark}}) : bookmark.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace kelvora
