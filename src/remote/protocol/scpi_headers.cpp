/*
 * Resolves the header of a parsed program unit to a command and channel suffix. Common commands
 * are looked up by name in a flat table. Other headers are appended to the level left by the
 * header before, unless rooted, and matched against the tree, where nodes may be optional or take
 * a suffix. A match in the tree moves the level for the next unit, so units must be looked up in
 * message order. Common commands and failed lookups leave the level as it was.
 */
#include "remote/protocol/scpi_headers.h"

#include "remote/protocol/utf8_text.h"

#include <array>
#include <limits>

namespace kelvora {

namespace {

// How much of a client's header an error repeats.
constexpr std::size_t MaxEchoBytes = 60;

// A keyword as SCPI writes it: the short form in capitals, the rest of the
// long form in small letters ("MEASure"); all capitals when both are one.
struct Node {
    // The capitals are data, not style: MatchesForm takes the leading ones as the short form.
    std::string_view Written;
    bool Optional = false;
    // The numeric suffixes it takes, 1 to Suffixes; none when 0.
    unsigned Suffixes = 0;
};

// The command and the query of one header are separate entries with the same path.
struct Entry {
    std::vector<Node> Path;
    bool Query;
    ScpiCommand Command;
};

using C = ScpiCommand;

// Searched from the top, and the first entry with matching path and form wins, so no two entries
// may accept the same header in the same form. The array size must follow the list: too many
// entries do not compile, too few leave empty ones at the end.
const std::array<Entry, 54> Tree{{
    {{{"SYSTem"}, {"ERRor"}, {"NEXT", true}}, true, C::NextError},
    {{{"SYSTem"}, {"ERRor"}, {"COUNt"}}, true, C::ErrorCount},
    {{{"SYSTem"}, {"VERSion"}}, true, C::Version},
    {{{"SYSTem"}, {"WATCH"}}, false, C::Watch},
    {{{"STATus"}}, true, C::LinkState},
    {{{"STATus"}, {"OPERation"}, {"EVENt", true}}, true, C::OperationEvent},
    {{{"STATus"}, {"OPERation"}, {"CONDition"}}, true, C::OperationCondition},
    {{{"STATus"}, {"OPERation"}, {"ENABle"}}, false, C::OperationEnable},
    {{{"STATus"}, {"OPERation"}, {"ENABle"}}, true, C::OperationEnableQuery},
    {{{"STATus"}, {"QUEStionable"}, {"EVENt", true}}, true, C::QuestionableEvent},
    {{{"STATus"}, {"QUEStionable"}, {"CONDition"}}, true, C::QuestionableCondition},
    {{{"STATus"}, {"QUEStionable"}, {"ENABle"}}, false, C::QuestionableEnable},
    {{{"STATus"}, {"QUEStionable"}, {"ENABle"}}, true, C::QuestionableEnableQuery},
    {{{"STATus"}, {"PRESet"}}, false, C::Preset},
    {{{"SOURce"}, {"TEMPerature"}}, false, C::SetPoint},
    {{{"SOURce"}, {"TEMPerature"}}, true, C::SetPointQuery},
    {{{"SOURce"}, {"TEMPerature"}, {"LIMit"}}, true, C::LimitsQuery},
    {{{"SOURce"}, {"TEMPerature"}, {"TOLerance"}}, false, C::Tolerance},
    {{{"SOURce"}, {"TEMPerature"}, {"TOLerance"}}, true, C::ToleranceQuery},
    {{{"SOURce"}, {"TEMPerature"}, {"SETTled"}}, true, C::SettledQuery},
    {{{"SOURce"}, {"TEMPerature"}, {"RAMP"}}, false, C::Ramp},
    {{{"SOURce"}, {"TEMPerature"}, {"RAMP"}}, true, C::RampQuery},
    {{{"SOURce"}, {"TEMPerature"}, {"RAMP"}, {"STATe"}}, false, C::RampState},
    {{{"SOURce"}, {"TEMPerature"}, {"RAMP"}, {"STATe"}}, true, C::RampStateQuery},
    {{{"MEASure"}, {"SCALar", true}, {"TEMPerature", false, 2}}, true, C::Measure},
    {{{"ALARm"}}, true, C::AlarmQuery},
    {{{"PROGram"}, {"DEFine"}}, false, C::ProgramDefine},
    {{{"PROGram"}, {"RUN"}}, false, C::ProgramRun},
    {{{"PROGram"}, {"STOP"}}, false, C::ProgramStop},
    {{{"PROGram"}, {"STATus"}}, true, C::ProgramStatusQuery},
    {{{"ALARm"}, {"HIGH", false, 2}, {"THReshold", true}}, false, C::AlarmHigh},
    {{{"ALARm"}, {"HIGH", false, 2}, {"THReshold", true}}, true, C::AlarmHighQuery},
    {{{"ALARm"}, {"HIGH", false, 2}, {"STATe"}}, false, C::AlarmHighState},
    {{{"ALARm"}, {"HIGH", false, 2}, {"STATe"}}, true, C::AlarmHighStateQuery},
    {{{"ALARm"}, {"LOW", false, 2}, {"THReshold", true}}, false, C::AlarmLow},
    {{{"ALARm"}, {"LOW", false, 2}, {"THReshold", true}}, true, C::AlarmLowQuery},
    {{{"ALARm"}, {"LOW", false, 2}, {"STATe"}}, false, C::AlarmLowState},
    {{{"ALARm"}, {"LOW", false, 2}, {"STATe"}}, true, C::AlarmLowStateQuery},
    {{{"ALARm"}, {"OPEN", false, 2}, {"STATe", true}}, false, C::AlarmOpen},
    {{{"ALARm"}, {"OPEN", false, 2}, {"STATe", true}}, true, C::AlarmOpenQuery},
    {{{"ALARm"}, {"LINK"}, {"STATe", true}}, false, C::AlarmLinkLost},
    {{{"ALARm"}, {"LINK"}, {"STATe", true}}, true, C::AlarmLinkLostQuery},
    {{{"ALARm"}, {"NRESponding"}, {"STATe", true}}, false, C::AlarmNotResponding},
    {{{"ALARm"}, {"NRESponding"}, {"STATe", true}}, true, C::AlarmNotRespondingQuery},
    {{{"ALARm"}, {"REAChed"}, {"STATe", true}}, false, C::AlarmReached},
    {{{"ALARm"}, {"REAChed"}, {"STATe", true}}, true, C::AlarmReachedQuery},
    {{{"ALARm"}, {"REAChed"}, {"BAND"}}, false, C::AlarmReachedBand},
    {{{"ALARm"}, {"REAChed"}, {"BAND"}}, true, C::AlarmReachedBandQuery},
    {{{"ALARm"}, {"REAChed"}, {"TIME"}}, false, C::AlarmReachedTime},
    {{{"ALARm"}, {"REAChed"}, {"TIME"}}, true, C::AlarmReachedTimeQuery},
    {{{"ALARm"}, {"HYSTeresis"}}, false, C::AlarmHysteresis},
    {{{"ALARm"}, {"HYSTeresis"}}, true, C::AlarmHysteresisQuery},
    {{{"PROGram"}, {"NAME"}}, true, C::ProgramNameQuery},
    {{{"PROGram"}, {"STEP"}}, true, C::ProgramStepQuery},
}};

// Names stand without the "*" and are compared whole, since they have no short form.
struct Common {
    std::string_view Name;
    bool Query;
    ScpiCommand Command;
};

const std::array<Common, 13> Commons{{
    {"IDN", true, C::Identify},
    {"RST", false, C::Reset},
    {"CLS", false, C::Clear},
    {"OPC", false, C::OperationComplete},
    {"OPC", true, C::OperationQuery},
    {"WAI", false, C::Wait},
    {"TST", true, C::SelfTest},
    {"ESR", true, C::EventStatusQuery},
    {"ESE", false, C::EventEnable},
    {"ESE", true, C::EventEnableQuery},
    {"STB", true, C::StatusByteQuery},
    {"SRE", false, C::ServiceEnable},
    {"SRE", true, C::ServiceEnableQuery},
}};

// Changes ASCII letters only, independent of the locale; other bytes pass through unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The short form or the long form, nothing in between.
bool MatchesForm(const Node& node, std::string_view mnemonic) {
    // For "MEASure" this counts 4, so "MEAS" and "MEASURE" match in either case, but "MEASU" does
    // not.
    std::size_t capitals = 0;
    while (capitals < node.Written.size() &&
           Upper(node.Written[capitals]) == node.Written[capitals])
        ++capitals;
    return SameUpper(node.Written.substr(0, capitals), mnemonic) ||
           SameUpper(node.Written, mnemonic);
}

// A suffix too long to be one of ours reads as the largest value.
unsigned SuffixValue(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) {
        // Stops before the multiplication could overflow. With a 32-bit unsigned the limit is
        // 429496728, and ten times that plus 9 still fits.
        if (value > std::numeric_limits<unsigned>::max() / 10 - 1)
            return std::numeric_limits<unsigned>::max();
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// One suffix is enough because no path in the tree has more than one node that takes one.
struct Match {
    // The suffix written on a node that takes one, and whether it is in range.
    unsigned Suffix = 0;
    bool SuffixInRange = true;
};

bool MatchesWord(const Node& node, std::string_view word, Match& match) {
    // A node without suffixes must match the whole word, digits included, so "ERR1" is an
    // undefined header and not a suffix out of range.
    if (node.Suffixes == 0)
        return MatchesForm(node, word);
    std::size_t digits = word.size();
    while (digits > 0 && word[digits - 1] >= '0' && word[digits - 1] <= '9')
        --digits;
    if (!MatchesForm(node, word.substr(0, digits)))
        return false;
    // A word without digits leaves Suffix at 0 and in range, which tells "TEMP" from "TEMP0",
    // where a written 0 is out of range. The word still matches then, so that Find can report -114
    // rather than -113.
    if (digits < word.size()) {
        match.Suffix = SuffixValue(word.substr(digits));
        match.SuffixInRange = match.Suffix >= 1 && match.Suffix <= node.Suffixes;
    }
    return true;
}

// Matches the path from `at` against the words from `word`; both must end together. An optional
// node is first skipped, then tried as written: MEAS:TEMP2? matches with SCALar skipped, while
// MEAS:SCAL:TEMP2? fails that way and matches on the second try.
bool PathMatches(const std::vector<Node>& path, std::size_t at,
                 const std::vector<std::string>& words, std::size_t word, Match& match) {
    if (at == path.size())
        return word == words.size();
    if (path[at].Optional && PathMatches(path, at + 1, words, word, match))
        return true;
    // Works on a copy, so a branch that fails further on leaves no suffix behind in the caller's
    // match.
    Match here = match;
    if (word < words.size() && MatchesWord(path[at], words[word], here) &&
        PathMatches(path, at + 1, words, word + 1, here)) {
        match = here;
        return true;
    }
    return false;
}

std::string Written(const std::vector<std::string>& words, bool query) {
    std::string header;
    for (const std::string& word : words)
        header += (header.empty() ? "" : ":") + word;
    return header + (query ? "?" : "");
}

// The limit of 180 bytes leaves room for the echoed header and its hints. When two long headers
// are repeated, the end of the last hint is what gets cut.
ScpiError Undefined(std::string detail) {
    return MakeScpiError(scpi::UndefinedHeader, CutUtf8(detail, MaxEchoBytes * 3));
}

} // namespace

// The unit must have at least one keyword. Exactly one of header and error is set in the result.
ScpiHeaderLookup ScpiHeaderPath::Find(const ScpiUnit& unit) {
    if (unit.Common) {
        bool otherForm = false;
        for (const Common& common : Commons) {
            if (!SameUpper(common.Name, unit.Keywords.front()))
                continue;
            // Returns without touching m_level, so in "SYST:ERR?;*CLS;VERS?" the last header still
            // resolves to SYST:VERS?.
            if (common.Query == unit.Query)
                return {ScpiHeader{common.Command, 0}, std::nullopt};
            otherForm = true;
        }
        std::string detail = CutUtf8(unit.Header, MaxEchoBytes);
        if (otherForm)
            detail += unit.Query ? " (a command, without '?')" : " (a query only)";
        return {std::nullopt, Undefined(detail)};
    }

    const bool relative = !unit.Rooted && !m_level.empty();
    // A relative header is tried only below the current level, with no second try from the root.
    std::vector<std::string> words = unit.Rooted ? std::vector<std::string>() : m_level;
    words.insert(words.end(), unit.Keywords.begin(), unit.Keywords.end());

    bool otherForm = false;
    for (const Entry& entry : Tree) {
        Match match;
        if (!PathMatches(entry.Path, 0, words, 0, match))
            continue;
        // The other form may be a later entry: STAT:OPER:ENAB? passes the command first and
        // matches the query after it. The flag only serves the hint if none is found.
        if (entry.Query != unit.Query) {
            otherForm = true;
            continue;
        }
        if (!match.SuffixInRange)
            return {std::nullopt, MakeScpiError(scpi::HeaderSuffixOutOfRange,
                                                CutUtf8(Written(words, unit.Query), MaxEchoBytes) +
                                                    " (channel 1 or 2)")};
        // The level is the header without its last word, as the client wrote it. After
        // ALAR:HIGH2:THR, a following STAT? means ALAR:HIGH2:STAT? and keeps channel 2. A header
        // of one word leaves the level empty, so the next starts at the root.
        words.pop_back();
        m_level = std::move(words);
        return {ScpiHeader{entry.Command, match.Suffix}, std::nullopt};
    }

    // Shows the full header that was tried, inherited level included, which can be longer than
    // what the client typed in this unit.
    std::string detail = CutUtf8(Written(words, unit.Query), MaxEchoBytes);
    if (otherForm)
        detail += unit.Query ? " (a command, without '?')" : " (a query only)";
    if (relative)
        detail += " (after ';' a header goes on at " +
                  CutUtf8(Written(m_level, false), MaxEchoBytes) +
                  ":, a leading ':' starts at the root)";
    return {std::nullopt, Undefined(detail)};
}

// Lengths must be equal, so a mere prefix never matches; case is ignored for ASCII letters only.
bool SameUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

} // namespace kelvora
