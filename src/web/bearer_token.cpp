/*
 * Takes a bearer token out of an Authorization header and compares an offered token with the
 * expected one. BearerCredentials strips the scheme and the blanks, then lets Token68 check the
 * characters; SameToken gathers differences without leaving its loop early.
 */
#include "web/bearer_token.h"

namespace kelvora {

namespace {

// RFC 6750's token68: what a bearer token may hold.
bool Token68(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                        c == '+' || c == '/';
        if (!ok)
            break;
    }
    // Only '=' padding may follow.
    for (; i < text.size(); ++i)
        if (text[i] != '=')
            return false;
    // Padding alone, such as "==", is no token.
    return text[0] != '=';
}

} // namespace

std::optional<QByteArray> BearerCredentials(QByteArrayView header) {
    constexpr QByteArrayView scheme("bearer");
    // A header no longer than the scheme is refused here, so `rest` below holds at least one byte
    // for front().
    if (header.size() <= scheme.size() ||
        header.first(scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArrayView rest = header.sliced(scheme.size());
    // Without this, "Bearerabc" would pass as the token "abc".
    if (rest.front() != ' ')
        return std::nullopt;
    while (!rest.isEmpty() && rest.front() == ' ')
        rest = rest.sliced(1);
    while (!rest.isEmpty() && rest.back() == ' ')
        rest.chop(1);
    if (!Token68(rest))
        return std::nullopt;
    return rest.toByteArray();
}

bool SameToken(QByteArrayView offered, QByteArrayView token) {
    // Every byte of the token is compared whatever the offer's length.
    unsigned char difference = offered.size() == token.size() ? 0 : 1;
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char mine = token[i];
        // Past the end of a short offer the complement stands in, which always differs from
        // `mine`.
        const char theirs = i < offered.size() ? offered[i] : static_cast<char>(~mine);
        difference = static_cast<unsigned char>(difference | (mine ^ theirs));
    }
    // An empty expected token matches nothing, not even an empty offer.
    return difference == 0 && !token.isEmpty();
}

} // namespace kelvora
