/*
 * Reads a decimal text in two steps: a regular expression built for the caller's spelling of the
 * point accepts or refuses the whole text, then the matched number, with its point rewritten to
 * ".", goes to strtod. The compiled expressions stay in a static map that later calls share. An
 * empty optional means refused, and the comparison and the message text both treat it as a result
 * of its own.
 */
#include "support/decimal_reference.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

namespace kelvora::fuzz {

namespace {

std::string RegexLiteral(std::string_view text) {
    std::string literal;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            literal.push_back('\\');
        literal.push_back(c);
    }
    return literal;
}

// Captures: 1 the leading blanks, 2 the number, 3 the point if there is one.
const std::regex& Grammar(std::string_view point) {
    // Compiled once per spelling of the point; the targets use a handful.
    static std::map<std::string, std::regex, std::less<>> compiled;
    auto it = compiled.find(point);
    if (it == compiled.end()) {
        // An empty point must not become an alternative, since it would match between any two
        // digits. Both forms hold exactly one group, which keeps the group numbers the same.
        const std::string p = point.empty() ? "(\\.)" : "(\\.|" + RegexLiteral(point) + ")";
        const std::string pattern =
            "( *)([+-]?(?:[0-9]+(?:" + p + "[0-9]*)?|" + p + "[0-9]+)(?:[eE][+-]?[0-9]+)?) *";
        it = compiled.emplace(std::string(point), std::regex(pattern)).first;
    }
    // Map nodes do not move on insertion, so a reference given out earlier stays valid when
    // another spelling is added.
    return it->second;
}

} // namespace

std::optional<double> ReferenceDecimal(std::string_view text, std::string_view point) {
    const std::string whole(text.substr(0, text.find('\0')));
    std::smatch match;
    if (!std::regex_match(whole, match, Grammar(point)))
        return std::nullopt;
    std::string number = match[2].str();
    // The point is in the third or the fourth group, whichever branch matched.
    for (const std::size_t group : {3u, 4u}) {
        if (match[group].matched && match[group].str() != ".") {
            // Match positions count from the start of the whole text, so the leading blanks come
            // off: in "  1,5" the point is at 3 and the number at 2, which gives offset 1.
            const std::size_t at = static_cast<std::size_t>(match.position(group)) -
                                   static_cast<std::size_t>(match.position(2));
            number.replace(at, static_cast<std::size_t>(match.length(group)), ".");
        }
    }
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    // ERANGE can also come with underflow, where the tiny or zero result is kept; overflow to
    // infinity is refused.
    if (errno == ERANGE && std::isinf(value))
        return std::nullopt;
    return value;
}

bool SameDecimal(const std::optional<double>& parsed, const std::optional<double>& reference) {
    if (!parsed || !reference)
        return !parsed && !reference;
    if (*parsed == *reference)
        return true;
    return std::fabs(*reference) < DBL_MIN && *parsed == 0.0;
}

std::string Shown(const std::optional<double>& value) {
    if (!value)
        return "nothing";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", *value);
    return text;
}

} // namespace kelvora::fuzz
