#pragma once

#include <QString>

#include <optional>
#include <string>

namespace kelvora {

struct ProgramUploadQuery {
    // What the program goes by; none when the query names none.
    std::optional<std::string> Name;
    bool Read = false;
    // Why the query is refused, in a sentence; empty when it was read.
    QString Error;
};

// POST /api/program/upload's query (as it came, percent-encoded): nothing,
// or name=<text> given once, 1 to 255 bytes of UTF-8 once decoded. Any other
// parameter is refused.
ProgramUploadQuery ParseProgramUploadQuery(const QString& encodedQuery);

} // namespace kelvora
