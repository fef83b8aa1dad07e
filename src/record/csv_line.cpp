/*
 * Turns the values of one log record into a line of CSV text. CsvLine joins the cells in the order
 * of the header, and its helpers give text that needs no further escaping: times and numbers hold
 * no comma or quote, and the event is quoted. A missing value becomes an empty cell.
 */
#include "record/csv_line.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvora {

std::string UtcTimeText(const QDateTime& time) {
    if (!time.isValid())
        return {};
    // Built from the numbers rather than a Qt format, so no locale can touch it.
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(),
                  date.month(), date.day(), clock.hour(), clock.minute(), clock.second(),
                  clock.msec());
    return text;
}

std::string ElapsedText(std::uint64_t ms) {
    char text[32];
    // The remainder is padded to three digits, so 5 ms gives "0.005", not "0.5".
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string OneDecimal(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return {};
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 1);
    // A value whose fixed notation is too long for the 32 characters, such as 1e40, leaves the
    // cell empty.
    if (error != std::errc())
        return {};
    std::string result(text, end);
    // Rounding -0.04 gives "-0.0"; the sign is dropped.
    if (result == "-0.0")
        result = "0.0";
    return result;
}

std::string QuotedField(std::string_view text) {
    const QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(in.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n')
            continue; // CR LF is one break: the LF makes the blank
        // U+2028 and U+2029 are not control characters by category, so they are named apart.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            out += u' ';
        else if (c == u'"')
            out += u"\"\"";
        else
            out += c;
    }
    out += u'"';
    return out.toStdString();
}

std::string CsvLine(const CsvRecord& record) {
    std::string line = UtcTimeText(record.Utc);
    line += ',';
    line += ElapsedText(record.ElapsedMs);
    line += ',';
    line += OneDecimal(record.Channel1);
    line += ',';
    line += OneDecimal(record.Channel2);
    line += ',';
    line += OneDecimal(record.SetPoint);
    line += ',';
    // Without an event the line ends with the comma, so it still has six cells.
    if (!record.Event.empty())
        line += QuotedField(record.Event);
    line += '\n';
    return line;
}

} // namespace kelvora
