#pragma once

#include "remote/protocol/scpi_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// One parameter of a command, as IEEE 488.2 writes its data elements.
struct ScpiParameter {
    enum class Kind {
        // Decimal numeric data (25, -5.5, .5, +2.5E1), a unit after it or not
        // (25 C, 25CEL).
        Number,
        // Character data: a mnemonic such as MIN or MAXimum.
        Word,
        // String data in double or single quotes, its quote doubled inside.
        String,
        // Anything else without blanks, such as a bare file name (heat.json).
        Other,
        // Definite-length block data (#<n><length><bytes>, see BlockScanner):
        // Text holds its bytes, none when it was longer than MaxBlockBytes
        // and its bytes were dropped.
        Block,
    };
    Kind Is = Kind::Other;
    // As written, blanks around it removed; a block's header alone (#15).
    std::string Written;
    // Number: the value as a plain decimal ([-]digits[.digits][e[-]digits],
    // leading zeros and a "+" taken off), decimal digit for digit as written.
    // String: its content, the doubled quotes made single.
    std::string Text;
    // Number: the nearest double; infinite when too large for one.
    double Value = 0;
    // Number: the unit as written; empty when none.
    std::string Unit;
    // Block: its length as its header gives it.
    std::uint64_t BlockLength = 0;
};

// One command or query of a program message, its syntax checked.
struct ScpiUnit {
    // The header as written, for messages.
    std::string Header;
    // A common command (*IDN?): one keyword, without its "*".
    bool Common = false;
    // A leading ":": the header starts at the root of the command tree.
    bool Rooted = false;
    // The keywords as written, numeric suffixes included ({"MEAS", "TEMP2"}).
    std::vector<std::string> Keywords;
    bool Query = false;
    std::vector<ScpiParameter> Parameters;
};

// A unit's syntax checked: the unit, or the command error found in it.
struct ScpiUnitParse {
    std::optional<ScpiUnit> Unit;
    std::optional<ScpiError> Error;
};

// The units of a program message (one line, without its end): the texts
// between the semicolons that are not inside a quoted string or a block,
// without the blanks around them. Units that hold only blanks are left out,
// so an empty line, a trailing ";" or ";;" ask nothing.
std::vector<std::string_view> SplitProgramMessage(std::string_view line);

// The texts between `separator`s outside quoted strings. A quote opens a
// string that the same quote, not doubled, closes; an unclosed one runs to
// the end. A response line splits into its responses so too.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator);

// A unit's header (case kept; keywords are matched later) and its parameters,
// separated by commas. Blanks (spaces, TABs) may stand around the unit, must
// stand between header and parameters, and may stand around each parameter.
// A block is one parameter whole; text after its bytes is -161.
ScpiUnitParse ParseProgramUnit(std::string_view unit);

} // namespace kelvora
