// Program messages: units split at semicolons outside strings, headers and
// parameters as IEEE 488.2 writes them, and the syntax errors.
#include "remote/protocol/scpi_block.h"
#include "remote/protocol/scpi_message.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

using Kind = ScpiParameter::Kind;
using namespace std::string_literals;

// The tests feed tables of input to two functions: SplitProgramMessage cuts a line into units, and
// ParseProgramUnit turns one unit into either a Unit or an Error with a code and text. The two are
// called separately, not chained, yet they must agree on where a string or block ends, so several
// block forms appear in the tables for both. Error texts are compared whole, so any change of
// wording must be made here too. The tests share no state and can run in any order.
TEST(ScpiMessage, SplitsUnitsAtSemicolonsOutsideStrings) {
    // In "#15a;b'c" the 1 says that one digit of length follows, and that digit is 5, so the bytes
    // a;b'c belong to the block and the next semicolon ends the unit. In "#13ab ; B" the third
    // byte is the blank, which is why it survives the trimming that other units get.
    struct Row {
        std::string line;
        std::vector<std::string> units;
    } const rows[] = {
        {"*IDN?", {"*IDN?"}},
        {"SOUR:TEMP 25;TEMP?", {"SOUR:TEMP 25", "TEMP?"}},
        {"  A ; B\t;C  ", {"A", "B", "C"}},
        {"PROG:RUN \"a;b.json\";*OPC?", {"PROG:RUN \"a;b.json\"", "*OPC?"}},
        {"PROG:RUN 'it''s;x';B", {"PROG:RUN 'it''s;x'", "B"}},
        {"PROG:RUN \"say \"\"hi;\"\"\";B", {"PROG:RUN \"say \"\"hi;\"\"\"", "B"}},
        // An unclosed string runs to the end of the line.
        {"PROG:RUN \"a;b", {"PROG:RUN \"a;b"}},
        // Empty units ask nothing.
        {"", {}},
        {" \t ", {}},
        {";;", {}},
        {"A;;B;", {"A", "B"}},
        // A block is taken whole: its ";", its quotes, its blanks at the end.
        {"PROG:DEF #15a;b'c;*OPC?", {"PROG:DEF #15a;b'c", "*OPC?"}},
        {"PROG:DEF #13ab ; B", {"PROG:DEF #13ab ", "B"}},
        {"PROG:DEF #12 ;", {"PROG:DEF #12 ;"}},
        // No block before the header, nor right after it.
        {" #12;;B", {"#12", "B"}},
        {"X#12;;B", {"X#12", "B"}},
        // A block longer than it may be has no bytes in the message.
        {"X #565537;B", {"X #565537", "B"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The units are string_views, which own no bytes. They are copied into strings below
        // because a vector of views can't be compared with a vector of strings.
        const std::vector<std::string_view> units = SplitProgramMessage(row.line);
        EXPECT_EQ(std::vector<std::string>(units.begin(), units.end()), row.units);
    }
}

TEST(ScpiMessage, ReadsHeaders) {
    struct Row {
        std::string unit;
        // Set by a leading star, which is then left out of the keyword: "*IDN?" gives "IDN".
        bool common;
        // Set by a leading colon, which adds no empty keyword in front.
        bool rooted;
        // Keywords keep the case they were written in, and any digits at their end: "temp2" is not
        // split into a name and a number.
        std::vector<std::string> keywords;
        bool query;
    } const rows[] = {
        {"*IDN?", true, false, {"IDN"}, true},
        {"*rst", true, false, {"rst"}, false},
        {"SOUR:TEMP 25", false, false, {"SOUR", "TEMP"}, false},
        {":meas:scal:temp2?", false, true, {"meas", "scal", "temp2"}, true},
        {"STAT?", false, false, {"STAT"}, true},
        {"A_1:B2", false, false, {"A_1", "B2"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unit);
        const ScpiUnitParse parse = ParseProgramUnit(row.unit);
        // This must be an ASSERT, since the lines below dereference Unit. The error's text is read
        // only when the assertion fails.
        ASSERT_TRUE(parse.Unit) << parse.Error->Text;
        EXPECT_EQ(parse.Unit->Common, row.common);
        EXPECT_EQ(parse.Unit->Rooted, row.rooted);
        EXPECT_EQ(parse.Unit->Keywords, row.keywords);
        EXPECT_EQ(parse.Unit->Query, row.query);
    }
}

TEST(ScpiMessage, ReadsEachKindOfParameter) {
    struct Row {
        std::string written;
        Kind kind;
        // The plain decimal of a number, a string's content.
        std::string text = {};
        // Numbers out of a double's range still parse as numbers: 1e400 gives HUGE_VAL and 1e-400
        // gives 0, while the text keeps the exponent as digits.
        double value = 0;
        std::string unit = {};
    } const rows[] = {
        {"25", Kind::Number, "25", 25},
        {"-5.5", Kind::Number, "-5.5", -5.5},
        {"+.5", Kind::Number, "0.5", 0.5},
        {"5.", Kind::Number, "5", 5},
        {"007.250", Kind::Number, "7.250", 7.25},
        {"2.495E1", Kind::Number, "2.495e1", 24.95},
        {"2495e-2", Kind::Number, "2495e-2", 24.95},
        {"1E+02", Kind::Number, "1e2", 100},
        {"3e0", Kind::Number, "3", 3},
        {"25 C", Kind::Number, "25", 25, "C"},
        {"25cel", Kind::Number, "25", 25, "cel"},
        {"24.9\tCEL", Kind::Number, "24.9", 24.9, "CEL"},
        // An E without digits after it starts a unit.
        {"1E", Kind::Number, "1", 1, "E"},
        {"1e400", Kind::Number, "1e400", HUGE_VAL},
        {"1e-400", Kind::Number, "1e-400", 0},
        {"MIN", Kind::Word},
        {"maximum", Kind::Word},
        {"e5", Kind::Word},
        {"\"heat.json\"", Kind::String, "heat.json"},
        {"'a \"b\" c'", Kind::String, "a \"b\" c"},
        {"\"it\"\"s\"", Kind::String, "it\"s"},
        {"heat.json", Kind::Other},
        {"2x5", Kind::Other},
        {"#H1F", Kind::Other},
        {"-", Kind::Other},
    };
    // The text is normalised without going through the double: "+.5" becomes "0.5", "007.250"
    // loses its leading zeros but keeps the last one, "1E+02" becomes "1e2", and an exponent of
    // zero vanishes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        // The short header "X" is there because a parameter is only read after a header and a
        // blank.
        const ScpiUnitParse parse = ParseProgramUnit("X " + row.written);
        ASSERT_TRUE(parse.Unit) << parse.Error->Text;
        ASSERT_EQ(parse.Unit->Parameters.size(), 1u);
        const ScpiParameter& parameter = parse.Unit->Parameters.front();
        EXPECT_EQ(parameter.Is, row.kind);
        // Written keeps the source as it came, with a string's quotes and the blank between a
        // number and its unit.
        EXPECT_EQ(parameter.Written, row.written);
        // For words and other kinds the text is not checked, so these rows leave it empty.
        if (row.kind == Kind::Number || row.kind == Kind::String) {
            EXPECT_EQ(parameter.Text, row.text);
        }
        if (row.kind == Kind::Number) {
            EXPECT_EQ(parameter.Value, row.value);
            EXPECT_EQ(parameter.Unit, row.unit);
        }
    }

    // Blanks around each parameter are dropped, but the one inside "0.5 C" stays.
    const ScpiUnitParse two = ParseProgramUnit("SOUR:TEMP:TOL  0.5 C ,\t60 ");
    ASSERT_TRUE(two.Unit);
    ASSERT_EQ(two.Unit->Parameters.size(), 2u);
    EXPECT_EQ(two.Unit->Parameters[0].Written, "0.5 C");
    EXPECT_EQ(two.Unit->Parameters[1].Written, "60");
}

TEST(ScpiMessage, ReadsBlocksAndSaysWhatIsWrongWithOne) {
    struct Row {
        // The s suffix keeps the NUL in the first row. A plain literal would end there, leaving
        // four bytes where the header says 5.
        std::string unit;
        // The block's bytes, its header as written and its length; or the
        // -161 error.
        std::string bytes;
        // For a block this is the header alone, without the bytes.
        std::string written = {};
        std::uint64_t length = 0;
    } const rows[] = {
        {"PROG:DEF #15a,b\n\0"s, "a,b\n\0"s, "#15", 5},
        {"PROG:DEF #212ramp \"to\" 5 ", "ramp \"to\" 5 ", "#212", 12},
        {"PROG:DEF #10", "", "#10", 0},
        {"PROG:DEF #9000000003abc", "abc", "#9000000003", 3},
        {"PROG:DEF\t#12ab  ", "ab", "#12", 2},
        // Too long: its bytes were dropped.
        {"PROG:DEF #565537", "", "#565537", MaxBlockBytes + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unit);
        const ScpiUnitParse parse = ParseProgramUnit(row.unit);
        ASSERT_TRUE(parse.Unit) << parse.Error->Text;
        ASSERT_EQ(parse.Unit->Parameters.size(), 1u);
        const ScpiParameter& block = parse.Unit->Parameters.front();
        EXPECT_EQ(block.Is, Kind::Block);
        EXPECT_EQ(block.Text, row.bytes);
        EXPECT_EQ(block.Written, row.written);
        // The length comes from the header, not from the bytes held. It alone tells a dropped
        // block (no text, MaxBlockBytes + 1) from an empty one ("#10", length 0).
        EXPECT_EQ(block.BlockLength, row.length);
    }

    // Beside others, each its own parameter.
    const ScpiUnitParse three = ParseProgramUnit("X 1, #12,; ,'n'");
    // The comma and semicolon right after "#12" are the block's two bytes; the next comma is the
    // one that separates.
    ASSERT_TRUE(three.Unit) << three.Error->Text;
    ASSERT_EQ(three.Unit->Parameters.size(), 3u);
    EXPECT_EQ(three.Unit->Parameters[1].Text, ",;");
    EXPECT_EQ(three.Unit->Parameters[2].Text, "n");

    const struct {
        std::string unit;
        std::string text;
    } errors[] = {
        {"X #0abc", "Invalid block data;#0, a block of indefinite length, is not taken: give its "
                    "length, #<digits of length><length><bytes>"},
        {"X #3", "Invalid block data;the block's header '#3' needs 3 digits of length"},
        {"X #31x", "Invalid block data;the block's header '#31' needs 3 digits of length"},
        {"X #15ab", "Invalid block data;the block holds 2 bytes where its header says 5"},
        {"X #13abcde", "Invalid block data;'de' after the block of 3 bytes, where a comma, a "
                       "semicolon or the line's end belongs (is its length right?)"},
        {"X #565537xy", "Invalid block data;'xy' after the block of 65537 bytes, where a comma, "
                        "a semicolon or the line's end belongs (is its length right?)"},
    };
    // In the last row the bytes count as dropped, so the parser expects the unit to end right
    // after the header and reports "xy" as trailing text, not as a block that is too short.
    for (const auto& row : errors) {
        SCOPED_TRACE(row.unit);
        const ScpiUnitParse parse = ParseProgramUnit(row.unit);
        EXPECT_FALSE(parse.Unit);
        ASSERT_TRUE(parse.Error);
        // Faults in a block have their own code, apart from the -102 of the other syntax errors.
        EXPECT_EQ(parse.Error->Code, -161);
        EXPECT_EQ(parse.Error->Text, row.text);
    }
}

TEST(ScpiMessage, SyntaxErrorsNameWhatIsWrong) {
    struct Row {
        std::string unit;
        std::string text;
    } const rows[] = {
        {"MEAS::TEMP?", "Syntax error;'MEAS::TEMP?' is not a header"},
        {"MEAS:TEMP?"
         "?",
         "Syntax error;'MEAS:TEMP?"
         "?' is not a header"},
        {"MEAS:TEMP?1", "Syntax error;'MEAS:TEMP?1' is not a header"},
        {"SOUR:TEMP,25", "Syntax error;'SOUR:TEMP,25' is not a header"},
        {":", "Syntax error;':' is not a header"},
        {"*", "Syntax error;'*' is not a header"},
        {"*ID2?", "Syntax error;'*ID2?' is not a header"},
        {"2SOUR", "Syntax error;'2SOUR' is not a header"},
        {"SOUR:T\xC3\x89MP 1", "Syntax error;'SOUR:T\xC3\x89MP' is not a header"},
        {"SOUR:TEMP 25 26", "Syntax error;'25 26': two values without a comma between them"},
        {"SOUR:TEMP:TOL 1,,2", "Syntax error;an empty parameter"},
        {"SOUR:TEMP:TOL 1,", "Syntax error;an empty parameter"},
        {"PROG:RUN \"a", "Syntax error;a string without its closing quote"},
        {"PROG:RUN \"a\"b", "Syntax error;text after the string '\"a\"'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unit);
        const ScpiUnitParse parse = ParseProgramUnit(row.unit);
        EXPECT_FALSE(parse.Unit);
        // Error is dereferenced next, so a missing one must stop the test here.
        ASSERT_TRUE(parse.Error);
        EXPECT_EQ(parse.Error->Code, -102);
        EXPECT_EQ(parse.Error->Text, row.text);
    }
}

} // namespace
} // namespace kelvora
