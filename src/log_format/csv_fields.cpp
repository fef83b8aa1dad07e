/*
 * Holds the text rules for both directions of the log: splitting a line into fields, and making
 * quoted text, temperatures and times for one. Quoted text first passes through OneLineText, which
 * keeps a record on one physical line, and that is what lets SplitCsvLine work on single lines.
 * Numbers that cannot be written become empty text.
 */
#include "log_format/csv_fields.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvora {

// On false, `fields` may hold the fields found before the fault, so use it only on true. An empty
// line gives one empty field, and "a," gives two, the second empty.
bool SplitCsvLine(std::string_view line, std::string& scratch,
                  std::vector<std::string_view>& fields) {
    fields.clear();
    scratch.clear();
    // Unquoted text is never longer than the line, so views into the scratch
    // stay valid while it fills.
    scratch.reserve(line.size());
    std::size_t i = 0;
    for (;;) {
        if (i < line.size() && line[i] == '"') {
            ++i;
            // Quoted fields lie one after another in the scratch: "a","b" fills it with ab, with
            // views at offsets 0 and 1.
            const std::size_t start = scratch.size();
            for (;;) {
                if (i >= line.size())
                    return false; // the quote is never closed
                const char c = line[i++];
                if (c != '"') {
                    scratch.push_back(c);
                } else if (i < line.size() && line[i] == '"') {
                    // A doubled quote stands for one quote and the field goes on: "say ""hi"""
                    // becomes say "hi".
                    scratch.push_back('"');
                    ++i;
                } else {
                    break;
                }
            }
            fields.emplace_back(scratch.data() + start, scratch.size() - start);
            if (i == line.size())
                return true;
            if (line[i] != ',')
                return false; // text after the closing quote
            ++i;
            continue;
        }
        const std::size_t comma = line.find(',', i);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        const std::string_view field = line.substr(i, end - i);
        if (field.find('"') != std::string_view::npos)
            return false;
        fields.push_back(field);
        if (comma == std::string_view::npos)
            return true;
        i = comma + 1;
    }
}

std::string OneLineText(std::string_view text) {
    const QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(in.size());
    // Works on decoded characters, so no UTF-8 sequence is split. The halves of a surrogate pair
    // are not control characters and pass through in order.
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        // "a\r\nb" becomes "a b", while "\r\r\n" gives two blanks, as its first CR is a break of
        // its own.
        if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n')
            continue; // CR LF is one break: the LF makes the blank
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            out += u' ';
        else
            out += c;
    }
    return out.toStdString();
}

// Turns a"b into "a""b", which SplitCsvLine reads back as a"b.
std::string QuotedField(std::string_view text) {
    const std::string line = OneLineText(text);
    std::string quoted;
    quoted.reserve(line.size() + 2);
    quoted += '"';
    for (const char c : line) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string OneDecimal(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return {};
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 1);
    // Fixed notation can outgrow the buffer: 1e30 needs 33 characters, so it gives empty text.
    if (error != std::errc())
        return {};
    std::string result(text, end);
    // Small negative values round to a negative zero: -0.04 would otherwise show as "-0.0".
    if (result == "-0.0")
        result = "0.0";
    return result;
}

std::string ElapsedText(std::uint64_t ms) {
    char text[32];
    // The padding keeps the milliseconds in their decimal places: 61005 gives "61.005", not
    // "61.5".
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

} // namespace kelvora
