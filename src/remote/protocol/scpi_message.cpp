/*
 * Turns a line of client text into checked units. SplitProgramMessage cuts the line at its
 * semicolons, and ParseProgramUnit takes one such piece apart into a header (ParseHeader) and
 * parameters (ParseParameter). Both cut with SplitOutsideBlocks, so a semicolon, comma or blank
 * inside a string or a block's bytes does not count. The first error found ends the parse of a
 * unit and is returned in place of the unit. Nothing is kept between calls. The split functions
 * return views into the caller's text, which must outlive them, while a ScpiUnit owns copies.
 */
#include "remote/protocol/scpi_message.h"

#include "remote/protocol/scpi_block.h"
#include "remote/protocol/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvora {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A keyword of a header: a letter, then letters, digits and "_" (a numeric
// suffix is the digits at its end).
bool IsKeyword(std::string_view word) {
    if (word.empty() || !IsLetter(word.front()))
        return false;
    for (const char c : word)
        if (!IsLetter(c) && !IsDigit(c) && c != '_')
            return false;
    return true;
}

std::optional<ScpiError> ParseHeader(std::string_view header, ScpiUnit& unit) {
    // Captures the header as it was passed in: `header` is shortened step by step below, and the
    // error has to show the whole of it.
    const auto bad = [whole = header] {
        return MakeScpiError(scpi::SyntaxError, Echo(whole) + " is not a header");
    };
    unit.Header = std::string(header);
    // The "?" comes off first, so neither branch below meets it. ":MEAS:TEMP2?" ends up as Query,
    // Rooted and the keywords MEAS and TEMP2.
    if (header.ends_with('?')) {
        unit.Query = true;
        header.remove_suffix(1);
    }
    if (header.starts_with('*')) {
        // *IDN: a common command, letters only.
        header.remove_prefix(1);
        unit.Common = true;
        if (header.empty())
            return bad();
        for (const char c : header)
            if (!IsLetter(c))
                return bad();
        unit.Keywords.emplace_back(header);
        return std::nullopt;
    }
    if (header.starts_with(':')) {
        unit.Rooted = true;
        header.remove_prefix(1);
    }
    for (;;) {
        const std::size_t colon = header.find(':');
        const std::string_view word = header.substr(0, colon);
        // The word is checked before the end of the header is. "SYST::ERR" and a trailing colon as
        // in "SYST:" both give an empty word here and are refused, and so is a header that was
        // only "?" or ":".
        if (!IsKeyword(word))
            return bad();
        unit.Keywords.emplace_back(word);
        if (colon == std::string_view::npos)
            return std::nullopt;
        header.remove_prefix(colon + 1);
    }
}

// Digits without their leading zeros, "0" for none.
std::string_view Significant(std::string_view digits) {
    // Stops at the last digit, so "007" gives "7" and "000" still gives "0".
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits.empty() ? std::string_view("0") : digits;
}

// Decimal numeric data (IEEE 488.2's NR1, NR2 and NR3 forms) at the front of
// `text`: [+|-] digits [. digits] [E [+|-] digits], a digit on one side of
// the point at least. Returns its length (0 when there is none) and fills
// the parameter's plain text and value.
std::size_t ScanNumber(std::string_view text, ScpiParameter& number) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const std::size_t integerStart = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    const std::string_view integer = text.substr(integerStart, at - integerStart);
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fractionStart = ++at;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
        fraction = text.substr(fractionStart, at - fractionStart);
    }
    // A sign or a point alone, as in "+" or "-.", is no number. `number` has not been touched up
    // to here.
    if (integer.empty() && fraction.empty())
        return 0;
    // An exponent only when digits follow its E; otherwise the E starts a unit.
    std::string_view exponent;
    bool exponentNegative = false;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        std::size_t e = at + 1;
        bool minus = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            minus = text[e++] == '-';
        const std::size_t digitsStart = e;
        while (e < text.size() && IsDigit(text[e]))
            ++e;
        // `at` moves past the E only in this branch. "5E" therefore leaves the unit "E", while
        // "5E+" leaves "E+", which ParseParameter does not accept as a unit.
        if (e > digitsStart) {
            exponent = Significant(text.substr(digitsStart, e - digitsStart));
            exponentNegative = minus;
            at = e;
        }
    }

    // Rebuilt from the parts rather than copied: "+002.50E+01" becomes "2.50e1", "-.5" becomes
    // "-0.5", "5." becomes "5", and an exponent of zero is dropped.
    std::string plain = negative ? "-" : "";
    plain += Significant(integer);
    if (!fraction.empty())
        plain += "." + std::string(fraction);
    if (!exponent.empty() && exponent != "0")
        plain += (exponentNegative ? "e-" : "e") + std::string(exponent);
    number.Text = plain;
    // The conversion skips the minus sign and works on the magnitude. One that is too large
    // becomes HUGE_VAL below, and the sign put on at the end makes it minus infinity where needed.
    const char* first = plain.data() + (negative ? 1 : 0);
    const char* last = plain.data() + plain.size();
    const auto [end, error] = std::from_chars(first, last, number.Value);
    // On this error from_chars leaves the value as it was, so it has to be set here. The sign of
    // the exponent tells the two cases apart: 1E999 becomes infinite, 1E-999 becomes 0.
    if (error == std::errc::result_out_of_range) {
        // A line is too short for a mantissa that overflows without a
        // positive exponent, or one that underflows without a negative one.
        number.Value = exponentNegative ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != last) {
        number.Value = HUGE_VAL;
    }
    if (negative)
        number.Value = -number.Value;
    return at;
}

// The pieces of `text` from `from` on between `separator`s that stand
// outside quoted strings and blocks (the whole of it from `from` without a
// separator), each without the blanks around it: a block's bytes are never
// taken for blanks. The blocks are found from the start of `text`, a unit,
// as the reader of the client's bytes found them.
std::vector<std::string_view> SplitOutsideBlocks(std::string_view text,
                                                 std::optional<char> separator, std::size_t from) {
    std::vector<std::string_view> pieces;
    // The piece's first byte and the end of its last that is no blank;
    // npos before it has one.
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;
    // Widens the current piece to take in these bytes. Blanks are not passed to it, yet those
    // between two kept bytes lie inside the span: " a b , c" gives "a b" and "c". Bytes before
    // `from` are still scanned but join no piece.
    const auto keep = [&](std::size_t begin, std::size_t end) {
        if (begin < from)
            return;
        if (first == std::string_view::npos)
            first = begin;
        last = end;
    };
    // A piece without kept bytes is pushed as an empty view, not left out, so "1,,2" gives three
    // pieces. ParseParameter refuses the empty one, whereas SplitProgramMessage drops such pieces.
    const auto close = [&] {
        pieces.push_back(first == std::string_view::npos ? std::string_view()
                                                         : text.substr(first, last - first));
        first = std::string_view::npos;
    };
    BlockScanner scanner;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Asked before the scanner is fed `c`, so InString tells the state in which `c` arrives.
        // An empty `separator` equals no character, and the text then comes back as one piece
        // without its outer blanks.
        const bool separates = c == separator && !scanner.InString() && at >= from;
        // Holds a length once `c` completes a block's header. In "#15a;b c" that is at the "5":
        // the five bytes after it are stepped over below, and their semicolon and blank are never
        // looked at.
        const std::optional<std::uint64_t> block = scanner.Text(c);
        if (separates)
            close();
        else if (!IsBlank(c))
            keep(at, at + 1);
        ++at;
        if (!block)
            continue;
        // The bytes of a block that is not kept are not in `text`, so the scan then goes on right
        // behind the header.
        if (BlockKept(*block)) {
            // As many of its bytes as there are: a block cut short is the
            // parameter's fault.
            const std::size_t length =
                static_cast<std::size_t>(std::min<std::uint64_t>(*block, text.size() - at));
            if (length > 0)
                keep(at, at + length);
            at += length;
        }
        // The scanner is not fed the block's bytes, so it must be told that the block is over
        // before it gets the next character.
        scanner.AfterBlock();
    }
    // The last piece has no separator behind it. This call also means that the result holds at
    // least one piece, even for empty text, which ParseProgramUnit relies on when it calls
    // front().
    close();
    return pieces;
}

// ParseBlock reads written[1] as a digit without checking, so it may be called only after this
// returned true. Text such as "#H1F" fails the test and ends as Kind::Other.
bool IsBlockHeader(std::string_view written) {
    return written.size() >= 2 && written[0] == '#' && IsDigit(written[1]);
}

// #<n><length><bytes>, and nothing after its bytes.
std::optional<ScpiError> ParseBlock(std::string_view written, ScpiParameter& block) {
    const auto invalid = [](const std::string& detail) {
        return MakeScpiError(scpi::InvalidBlockData, detail);
    };
    if (written[1] == '0')
        return invalid("#0, a block of indefinite length, is not taken: give its length, "
                       "#<digits of length><length><bytes>");
    const std::size_t digits = static_cast<std::size_t>(written[1] - '0');
    std::uint64_t length = 0;
    // The header has 1 to 9 digits of length, so `length` stays below 1000000000. "#312" promises
    // three digits and has two: the loop fails at i = 4 and the error shows what was there.
    for (std::size_t i = 2; i < 2 + digits; ++i) {
        if (i >= written.size() || !IsDigit(written[i]))
            return invalid("the block's header " +
                           Echo(written.substr(0, std::min(i, written.size()))) + " needs " +
                           std::to_string(digits) + " digits of length");
        length = length * 10 + static_cast<std::uint64_t>(written[i] - '0');
    }
    block.Is = ScpiParameter::Kind::Block;
    block.Written = std::string(written.substr(0, 2 + digits));
    block.BlockLength = length;
    std::string_view rest = written.substr(2 + digits);
    // "#15hello" has digits = 1, length = 5 and `rest` = "hello", which is used up here. For a
    // block that is not kept, `rest` must be empty already, and the check below covers both cases.
    if (BlockKept(length)) {
        if (rest.size() < length)
            return invalid("the block holds " + std::to_string(rest.size()) +
                           " bytes where its header says " + std::to_string(length));
        block.Text = std::string(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    if (!rest.empty())
        return invalid(Echo(rest) + " after the block of " + std::to_string(length) +
                       " bytes, where a comma, a semicolon or the line's end belongs (is its "
                       "length right?)");
    return std::nullopt;
}

// Tries the forms in a fixed order: block, string, number, then word or other. Each earlier form
// returns on its own, so the last step sees only text that is none of them.
std::optional<ScpiError> ParseParameter(std::string_view written, ScpiParameter& parameter) {
    parameter.Written = std::string(written);
    // Has to come first: the steps below call written.front(), which needs at least one character.
    if (written.empty())
        return MakeScpiError(scpi::SyntaxError, "an empty parameter");
    if (IsBlockHeader(written))
        return ParseBlock(written, parameter);

    if (const char quote = written.front(); quote == '"' || quote == '\'') {
        parameter.Is = ScpiParameter::Kind::String;
        for (std::size_t i = 1; i < written.size(); ++i) {
            // Only the quote that opened the string matters, so the other kind is plain content.
            if (written[i] != quote) {
                parameter.Text += written[i];
                continue;
            }
            // 'it''s' gives it's: the second quote of a pair is skipped so that it is not taken
            // for the closing one.
            if (i + 1 < written.size() && written[i + 1] == quote) {
                parameter.Text += quote;
                ++i;
                continue;
            }
            if (i + 1 != written.size())
                return MakeScpiError(scpi::SyntaxError,
                                     "text after the string " + Echo(written.substr(0, i + 1)));
            return std::nullopt;
        }
        return MakeScpiError(scpi::SyntaxError, "a string without its closing quote");
    }

    if (const std::size_t length = ScanNumber(written, parameter); length > 0) {
        // A unit may follow, after blanks or not: letters only.
        std::string_view unit = Trimmed(written.substr(length));
        bool letters = true;
        for (const char c : unit)
            letters = letters && IsLetter(c);
        // An empty unit counts as letters, so "25" passes like "25 C". In "25 30" and
        // "2024-run.json" the rest is not all letters, so the text goes on to the checks below.
        if (letters) {
            parameter.Is = ScpiParameter::Kind::Number;
            parameter.Unit = std::string(unit);
            return std::nullopt;
        }
        // ScanNumber has already filled these in from the digits at the front. They are reset so
        // that "2024-run.json" does not carry the number 2024.
        parameter.Text.clear();
        parameter.Value = 0;
    }

    bool word = IsLetter(written.front());
    for (const char c : written) {
        // Strings and blocks have returned by now, so a blank here stands between two values.
        if (IsBlank(c))
            return MakeScpiError(scpi::SyntaxError,
                                 Echo(written) + ": two values without a comma between them");
        word = word && (IsLetter(c) || IsDigit(c) || c == '_');
    }
    parameter.Is = word ? ScpiParameter::Kind::Word : ScpiParameter::Kind::Other;
    return std::nullopt;
}

} // namespace

// Knows strings but not blocks, and unlike SplitOutsideBlocks keeps the blanks around each part.
// Empty parts are kept too: "a," gives "a" and "", and empty text gives one empty part.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote)
                    ++i;
                else
                    quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::vector<std::string_view> SplitProgramMessage(std::string_view line) {
    std::vector<std::string_view> units;
    for (const std::string_view unit : SplitOutsideBlocks(line, ';', 0))
        if (!unit.empty())
            units.push_back(unit);
    return units;
}

ScpiUnitParse ParseProgramUnit(std::string_view text) {
    // Trimmed would not do here: a block may end in bytes that look like blanks, and cutting them
    // off would make it shorter than its header says.
    text = SplitOutsideBlocks(text, std::nullopt, 0).front();
    std::size_t blank = 0;
    while (blank < text.size() && !IsBlank(text[blank]))
        ++blank;
    ScpiUnit unit;
    if (std::optional<ScpiError> error = ParseHeader(text.substr(0, blank), unit))
        return {std::nullopt, std::move(error)};

    std::size_t from = blank;
    while (from < text.size() && IsBlank(text[from]))
        ++from;
    // Without this test a unit such as "*IDN?" would yield one empty piece and fail as an empty
    // parameter.
    if (from < text.size()) {
        // Gets the whole unit and an offset rather than the parameters alone, so that the scanner
        // reads it from its first byte. A trailing comma gives an empty last piece, which is an
        // error.
        for (const std::string_view written : SplitOutsideBlocks(text, ',', from)) {
            ScpiParameter parameter;
            if (std::optional<ScpiError> error = ParseParameter(written, parameter))
                return {std::nullopt, std::move(error)};
            unit.Parameters.push_back(std::move(parameter));
        }
    }
    return {std::move(unit), std::nullopt};
}

} // namespace kelvora
