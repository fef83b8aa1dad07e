// A set point as every entry reads it: text (or a JSON number) to whole
// tenths, rounded as the value is shown, or a refusal that names the value.
#include "controller/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kelvora {
namespace {

// "-0.5", "24.9", "6553.5" with `point` as the decimal symbol.
std::string OneDecimal(std::int64_t tenths, const std::string& point) {
    // The sign is written separately because -5 / 10 is 0 in integer division, which would turn
    // -0.5 into 0.5.
    const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + point +
           std::to_string(magnitude % 10);
}

TEST(ReadSetPoint, EveryOneDecimalValueAFrameCarriesIsItsTenthsWhateverItsSpelling) {
    // The bound is 65535 tenths, or FFFF, the largest magnitude that fits a frame's four hex
    // digits.
    for (std::int64_t tenths = -MostSetPointTenths; tenths <= MostSetPointTenths; ++tenths) {
        const std::string text = OneDecimal(tenths, ".");
        // The spellings vary the decimal symbol, one of them two bytes long, and add a trailing
        // zero, surrounding blanks, an exponent and a plus sign. A negative value cannot take the
        // plus, so its last row repeats the plain text.
        const struct {
            std::string Text;
            const char* Symbol;
        } spellings[] = {
            {text, "."},
            {OneDecimal(tenths, ","), ","},
            {OneDecimal(tenths, "\xD9\xAB"), "\xD9\xAB"},
            {text + "0", "."},
            {" " + text + " ", "."},
            {text + "e0", "."},
            {(tenths < 0 ? "" : "+") + text, "."},
        };
        for (const auto& spelling : spellings)
            ASSERT_EQ(ReadSetPoint(spelling.Text, spelling.Symbol).Tenths, tenths)
                << "'" << spelling.Text << "'";
        // A JSON body's number is the double the text reads as.
        ASSERT_EQ(SetPointFromValue(std::strtod(text.c_str(), nullptr)).Tenths, tenths) << text;
    }
}

TEST(ReadSetPoint, RoundsAsTheValueIsShown) {
    // Halves round away from zero, but on the double that the text becomes. 25.25 is exact and
    // gives 253; the double for 24.95 lies just under the half and gives 249;
    // 0.04999999999999999999 reads as the same double as 0.05 and gives 1.
    const struct {
        // One text is split into two literals because the hex escape \xAB would otherwise take in
        // the digit 5 that follows it.
        const char* Text;
        // The point is accepted next to the user's own symbol, so 20.5 with a comma as symbol
        // still gives 205.
        const char* Symbol;
        std::int64_t Tenths;
    } rows[] = {
        {"25.25", ".", 253},
        {"24.95", ".", 249},
        {"-0.05", ".", -1},
        {"0.05", ".", 1},
        {"-0.04", ".", 0},
        {"+.5e1", ".", 50},
        {"1e3", ".", 10000},
        {"-25.55", ".", -256},
        {"31.25", ".", 313},
        {"12.34", ".", 123},
        {"12.35", ".", 123},
        {"-12.35", ".", -123},
        {"0.15", ".", 1},
        {"0.25", ".", 3},
        {"1.05", ".", 11},
        {"4.35", ".", 43},
        {"2.675", ".", 27},
        {"999.95", ".", 10000},
        {"-199.95", ".", -1999},
        {"1e-400", ".", 0},
        {"1E2", ".", 1000},
        {" 20 ", ".", 200},
        {"-0", ".", 0},
        {"25.", ".", 250},
        {".5", ".", 5},
        {"20,5", ",", 205},
        {"20.5", ",", 205},
        {"-0,05", ",", -1},
        {"2\xD9\xAB"
         "5",
         "\xD9\xAB", 25},
        {"0.04999999999999999999", ".", 1},
        {"6553.499999", ".", 65535},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        const SetPointInput input = ReadSetPoint(row.Text, row.Symbol);
        EXPECT_EQ(input.Tenths, row.Tenths);
        EXPECT_EQ(input.Problem, SetPointInput::Fault::None);
        // An accepted value has no refusal, whatever label the caller passes in.
        EXPECT_EQ(input.Refusal("'x'"), "");
    }
}

TEST(ReadSetPoint, RefusesWhatIsNoNumberOrBeyondAFrameNamingTheValue) {
    const std::string range = " is out of range: a set point is from -6553.5 to 6553.5 \u00B0C";
    // The range is checked before rounding: 6553.54 would round to 65535 tenths and is still
    // refused. 1e308 is a finite double and so out of range, while 1e400 exceeds what a double
    // holds and counts as no number.
    const struct {
        const char* Text;
        const char* Symbol;
        SetPointInput::Fault Problem;
    } rows[] = {
        {"abc", ".", SetPointInput::Fault::NotANumber},
        {"", ".", SetPointInput::Fault::NotANumber},
        {"25 C", ".", SetPointInput::Fault::NotANumber},
        {"20,5", ".", SetPointInput::Fault::NotANumber},
        {"1,000.5", ",", SetPointInput::Fault::NotANumber},
        {"1e400", ".", SetPointInput::Fault::NotANumber},
        {"25;*RST", ".", SetPointInput::Fault::NotANumber},
        {"6553.54", ".", SetPointInput::Fault::OutOfRange},
        {"6553.6", ".", SetPointInput::Fault::OutOfRange},
        {"-6553,6", ",", SetPointInput::Fault::OutOfRange},
        {"100000000000000", ".", SetPointInput::Fault::OutOfRange},
        {"1e308", ".", SetPointInput::Fault::OutOfRange},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        const SetPointInput input = ReadSetPoint(row.Text, row.Symbol);
        // A refusal leaves Tenths empty rather than 0, since 0 is itself a valid set point.
        EXPECT_FALSE(input.Tenths);
        EXPECT_EQ(input.Problem, row.Problem);
        const std::string shown = std::string("'") + row.Text + "'";
        // The message starts with the label exactly as the caller gives it, quotes included, so
        // each entry can name the value in its own way.
        EXPECT_EQ(input.Refusal(shown), row.Problem == SetPointInput::Fault::NotANumber
                                            ? shown + " is not a valid set point"
                                            : shown + range);
    }
    // A number from JSON alike, as its entry names it.
    EXPECT_EQ(SetPointFromValue(6553.5).Tenths, 65535);
    // -6553.6 is one tenth past the limit, and the JSON entry's label carries the field name in
    // front of the value.
    EXPECT_EQ(SetPointFromValue(-6553.6).Refusal("\"celsius\" -6553.6"),
              "\"celsius\" -6553.6" + range);
}

} // namespace
} // namespace kelvora
