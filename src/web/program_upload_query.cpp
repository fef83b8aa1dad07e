/*
 * Reads an upload request's query into an optional program name, or into a sentence that says why
 * it is refused. Read becomes true only on the two accepted ways out, an empty query and one valid
 * name, so a caller can tell "no name" from "refused".
 */
#include "web/program_upload_query.h"

#include "web/quoted_input.h"
#include "web/request_bodies.h"

#include <QUrlQuery>

namespace kelvora {

ProgramUploadQuery ParseProgramUploadQuery(const QString& encodedQuery) {
    ProgramUploadQuery query;
    if (encodedQuery.isEmpty()) {
        query.Read = true;
        return query;
    }
    std::optional<std::string> given;
    // Items come percent-decoded: "name=a%20b" yields the name "a b".
    for (const auto& [name, value] : QUrlQuery(encodedQuery).queryItems(QUrl::FullyDecoded)) {
        if (name != QStringLiteral("name")) {
            query.Error = QStringLiteral("unknown parameter %1: the query is name=<program>")
                              .arg(QuotedInput(name, 24));
            return query;
        }
        // A second name is refused even when it equals the first.
        if (given) {
            query.Error = QStringLiteral("name is given twice");
            return query;
        }
        // The limit counts UTF-8 bytes, not characters: "é" takes two.
        const QByteArray bytes = value.toUtf8();
        if (bytes.isEmpty() || bytes.size() > MostProgramNameBytes) {
            query.Error = QStringLiteral("name is a program's file name, 1 to %1 bytes")
                              .arg(MostProgramNameBytes);
            return query;
        }
        given = bytes.toStdString();
    }
    if (!given) {
        query.Error = QStringLiteral("the query is name=<program>, not %1")
                          .arg(QuotedInput(encodedQuery, 24));
        return query;
    }
    query.Name = std::move(given);
    query.Read = true;
    return query;
}

} // namespace kelvora
