/*
 * Turns one request line into a command, an error to reply with, or nothing for a blank line. The
 * trimmed line is cut at its first blank into header and parameter, the header is looked up in a
 * constant table, and the entry found decides how the parameter is checked. Tokens are views into
 * the caller's line while parsing; a value kept in the command is copied. Nothing is remembered
 * between calls, so one line cannot affect the next.
 */
#include "remote/protocol/control_command.h"

#include "remote/protocol/utf8_text.h"

#include <array>
#include <vector>

namespace kelvora {

namespace {

// How much of a client's header an error reply repeats.
constexpr std::size_t MaxEchoBytes = 40;

// A keyword as SCPI writes it: the short form in capitals, the rest of the
// long form in small letters ("MEASure"); all capitals when both are one.
struct Keyword {
    // Must begin with a capital: the short form is the leading run of capitals, and an empty one
    // would match an empty word such as the one between two colons.
    std::string_view Written;
    bool Optional = false;
};

enum class Parameter { None, Channel, Value, File };

// Path and Query together identify a command, so the same keywords with and without '?' are two
// entries.
struct Header {
    std::vector<Keyword> Path;
    bool Query;
    CommandKind Kind;
    Parameter Takes;
};

// The first matching entry wins. The element count is part of the type and has to grow with the
// table.
const std::array<Header, 11> Headers{{
    {{{"MEASure"}, {"TEMPerature"}}, true, CommandKind::ReadTemperature, Parameter::Channel},
    {{{"SOURce"}, {"TEMPerature"}}, false, CommandKind::SetTemperature, Parameter::Value},
    {{{"SOURce"}, {"TEMPerature"}}, true, CommandKind::SetPointQuery, Parameter::None},
    {{{"SOURce"}, {"TEMPerature"}, {"LIMit"}}, true, CommandKind::LimitsQuery, Parameter::None},
    {{{"STATus"}}, true, CommandKind::StateQuery, Parameter::None},
    {{{"SYSTem"}, {"ERRor"}, {"NEXT", true}}, true, CommandKind::NextError, Parameter::None},
    {{{"SYSTem"}, {"WATCH"}}, false, CommandKind::Watch, Parameter::None},
    {{{"ALARm"}}, true, CommandKind::AlarmQuery, Parameter::None},
    {{{"PROGram"}, {"RUN"}}, false, CommandKind::ProgramRun, Parameter::File},
    {{{"PROGram"}, {"STOP"}}, false, CommandKind::ProgramStop, Parameter::None},
    {{{"PROGram"}, {"STATus"}}, true, CommandKind::ProgramStatusQuery, Parameter::None},
}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters without the locale; other bytes, those of UTF-8 sequences included, pass
// unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds both sides, so a keyword in its mixed spelling can be passed as it stands in the table.
bool SameUpper(std::string_view upper, std::string_view text) {
    if (upper.size() != text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Upper(text[i]) != Upper(upper[i]))
            return false;
    return true;
}

// The short form or the long form, nothing in between.
bool Matches(const Keyword& keyword, std::string_view word) {
    // For "MEASure" this counts 4, so MEAS and MEASURE match but MEASU does not. For "NEXT" it
    // reaches the end and both comparisons use the same text.
    std::size_t capitals = 0;
    while (capitals < keyword.Written.size() &&
           Upper(keyword.Written[capitals]) == keyword.Written[capitals])
        ++capitals;
    return SameUpper(keyword.Written.substr(0, capitals), word) || SameUpper(keyword.Written, word);
}

// Matches from keyword `at` and word `word` onwards, trying first to skip an optional keyword. For
// SYST:ERR? the skip of NEXT uses up the path just as the words end, a match; for SYST:ERR:NEXT?
// the skip leaves a word over, so NEXT is then compared with it.
bool PathMatches(const std::vector<Keyword>& path, std::size_t at,
                 const std::vector<std::string_view>& words, std::size_t word) {
    if (at == path.size())
        return word == words.size();
    if (path[at].Optional && PathMatches(path, at + 1, words, word))
        return true;
    return word < words.size() && Matches(path[at], words[word]) &&
           PathMatches(path, at + 1, words, word + 1);
}

// Empty words are kept, so "MEAS::TEMP" gives three and matches nothing. An empty header gives one
// empty word, not an empty list.
std::vector<std::string_view> Split(std::string_view header) {
    std::vector<std::string_view> words;
    for (;;) {
        const std::size_t colon = header.find(':');
        words.push_back(header.substr(0, colon));
        if (colon == std::string_view::npos)
            return words;
        header.remove_prefix(colon + 1);
    }
}

const Header* FindHeader(std::string_view header) {
    // One leading colon is dropped; a second would leave an empty first word and no match.
    if (header.starts_with(':'))
        header.remove_prefix(1);
    // The '?' comes off before the split, as the table's keywords are written without it.
    const bool query = header.ends_with('?');
    if (query)
        header.remove_suffix(1);
    const std::vector<std::string_view> words = Split(header);
    for (const Header& candidate : Headers)
        if (candidate.Query == query && PathMatches(candidate.Path, 0, words, 0))
            return &candidate;
    return nullptr;
}

ControlRequest Failed(int code, std::string_view detail) {
    return {std::nullopt, MakeScpiError(code, detail)};
}

std::string Echo(std::string_view text) {
    return CutUtf8(text, MaxEchoBytes);
}

// "1" or "2", leading zeros allowed; digits only, so no number is too long.
ControlRequest ChannelCommand(std::string_view text) {
    ControlCommand command{CommandKind::ReadTemperature, 1, {}};
    // No parameter means channel 1, set above.
    if (text.empty())
        return {command, std::nullopt};
    if (text.find(',') != std::string_view::npos)
        return Failed(scpi::ParameterNotAllowed, "one channel at most");
    for (const char c : text)
        if (c < '0' || c > '9')
            return Failed(scpi::IllegalParameterValue,
                          "channel '" + Echo(text) + "' is not a number (1 or 2)");
    // Stops at the last digit: "002" becomes "2", and "00" becomes "0", which is then out of range
    // rather than empty.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    if (text != "1" && text != "2")
        return Failed(scpi::DataOutOfRange, "no channel " + Echo(text) + " (1 or 2)");
    command.Channel = text == "2" ? 2 : 1;
    return {command, std::nullopt};
}

} // namespace

ControlRequest ParseControlLine(std::string_view line) {
    line = Trimmed(line);
    if (line.empty())
        return {};
    std::size_t blank = 0;
    while (blank < line.size() && !IsBlank(line[blank]))
        ++blank;
    const std::string_view header = line.substr(0, blank);
    // With no blank in the line, `blank` equals its size and the parameter is empty.
    const std::string_view parameter = Trimmed(line.substr(blank));

    const Header* found = nullptr;
    // Compared whole and outside the table, so "*IDN?" takes no leading colon and has no short
    // form.
    if (SameUpper("*IDN?", header)) {
        static const Header identify{{}, true, CommandKind::Identify, Parameter::None};
        found = &identify;
    } else {
        found = FindHeader(header);
    }
    if (found == nullptr)
        return Failed(scpi::UndefinedHeader, Echo(header));

    switch (found->Takes) {
    case Parameter::None:
        if (!parameter.empty())
            return Failed(scpi::ParameterNotAllowed, Echo(header) + " takes none");
        return {ControlCommand{found->Kind, 1, {}}, std::nullopt};
    case Parameter::Channel:
        return ChannelCommand(parameter);
    case Parameter::Value:
        if (parameter.empty())
            return Failed(scpi::MissingParameter, Echo(header) + " needs a value in degrees");
        return {ControlCommand{found->Kind, 1, std::string(parameter)}, std::nullopt};
    case Parameter::File: {
        // A file name, in SCPI's double quotes or bare.
        std::string_view file = parameter;
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        // Blanks inside the quotes stay, and "" is left empty and reported as missing.
        if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
            file = file.substr(1, file.size() - 2);
        if (file.empty())
            return Failed(scpi::MissingParameter, Echo(header) + " needs a program file");
        return {ControlCommand{found->Kind, 1, std::string(file)}, std::nullopt};
    }
    }
    return Failed(scpi::UndefinedHeader, Echo(header));
}

} // namespace kelvora
