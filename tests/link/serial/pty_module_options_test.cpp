/*
 * Feeds command-line words to ParsePtyModuleOptions and checks the options or the refusal that
 * comes out. Accepted lines go through Parse, which turns an unexpected refusal into a test
 * failure, and refused ones call the parser directly to read its error text. Much of the checking
 * concerns two modules: the one present at the start, in Module, and the one that comes back after
 * a replug, in Returning. The words inside --replug-with are parsed as a command line of their own
 * that describes the second.
 */
#include "sim/pty/pty_module_options.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// On a refusal the test is marked as failed with the parser's reason, and default options are
// returned so that the caller can still read its fields.
PtyModuleOptions Parse(const std::vector<std::string>& args) {
    std::string error;
    const auto options = ParsePtyModuleOptions(args, error);
    EXPECT_TRUE(options) << error;
    return options.value_or(PtyModuleOptions{});
}

TEST(PtyModuleOptions, LimitsInDegreesWithOneDecimal) {
    struct Row {
        const char* text;
        std::int32_t lower;
        std::int32_t upper;
    };
    // Limits are held in tenths of a degree: -199.9 becomes -1999, and 25 without a decimal
    // becomes 250. In -0.5 the sign must survive a whole part of zero, giving -5. Equal limits are
    // allowed, leading zeros do not change the value, and 6553.5 is the largest size accepted on
    // either side.
    const Row rows[] = {
        {"-199.9:15.0", -1999, 150},       {"0:25", 0, 250},    {"-0.5:-0.5", -5, -5},
        {"-6553.5:6553.5", -65535, 65535}, {"007:7.0", 70, 70},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const PtyModuleOptions options = Parse({"--limits", row.text});
        EXPECT_EQ(options.Module.LowerLimitTenths, row.lower);
        EXPECT_EQ(options.Module.UpperLimitTenths, row.upper);
    }
}

TEST(PtyModuleOptions, TheReturningModule) {
    // --replug-with starts from the defaults, not from the first module.
    const PtyModuleOptions with =
        Parse({"--heater", "--channels", "1", "--replug-after", "1.5", "--replug-with",
               "  --channels 1\t--limits -199.9:15  --vanish-after 2 --silent "});
    // The quoted text is split at spaces and tabs, and the blanks at its ends or in a row yield no
    // empty words. HeatCool is true here although the first module was a heater, because nothing
    // in the quoted text says otherwise.
    EXPECT_EQ(with.ReplugAfter, 1500ms);
    EXPECT_EQ(with.Returning.Channels, 1);
    EXPECT_TRUE(with.Returning.HeatCool);
    EXPECT_EQ(with.Returning.LowerLimitTenths, -1999);
    EXPECT_EQ(with.Returning.UpperLimitTenths, 150);
    EXPECT_EQ(with.Returning.VanishAfter, 2);
    EXPECT_TRUE(with.Returning.Silent);
    // An option inside the quoted text changes the returning module alone.
    EXPECT_FALSE(with.Module.Silent);

    // Without it the module returns as it was, but does not vanish again.
    const PtyModuleOptions without = Parse({"--heater", "--channels", "1", "--limits", "0:25",
                                            "--vanish-after", "3", "--replug-after", "0.001"});
    // One millisecond is the finest step: 0.001 is accepted, while 0.0001 is among the refusals
    // below.
    EXPECT_EQ(without.ReplugAfter, 1ms);
    EXPECT_EQ(without.Module.VanishAfter, 3);
    EXPECT_EQ(without.Returning.VanishAfter, 0);
    EXPECT_EQ(without.Returning.Channels, 1);
    EXPECT_FALSE(without.Returning.HeatCool);
    EXPECT_EQ(without.Returning.UpperLimitTenths, 250);
}

// Heat-cool is the default. Giving --heater together with the heater model is redundant but
// consistent, so it is accepted; a contradictory pair is refused below.
TEST(PtyModuleOptions, TheModelByNameOrByHeater) {
    EXPECT_TRUE(Parse({}).Module.HeatCool);
    EXPECT_TRUE(Parse({"--model", "heat-cool"}).Module.HeatCool);
    EXPECT_FALSE(Parse({"--model", "heater"}).Module.HeatCool);
    EXPECT_FALSE(Parse({"--heater", "--model=heater"}).Module.HeatCool);
    const PtyModuleOptions back =
        Parse({"--replug-after", "1", "--replug-with", "--model heater --channels 1"});
    // The model named for the returning module must not leak back into the first one.
    EXPECT_TRUE(back.Module.HeatCool);
    EXPECT_FALSE(back.Returning.HeatCool);
}

TEST(PtyModuleOptions, HelpAndValuesAfterAnEqualsSign) {
    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_TRUE(Parse({"--channels", "1", "-h"}).Help);
    EXPECT_FALSE(Parse({}).Help);
    const PtyModuleOptions options = Parse({"--limits=0:25", "--log", "--link=/tmp/m"});
    EXPECT_EQ(options.Module.UpperLimitTenths, 250);
    // A value is the word after its option, whatever it looks like.
    EXPECT_EQ(options.LogPath, "--link=/tmp/m");
    // The link stays unset because --log had already taken that word as its value.
    EXPECT_EQ(options.LinkPath, "");
}

TEST(PtyModuleOptions, RefusedWithTheReason) {
    struct Row {
        std::vector<std::string> args;
        const char* says;
    };
    // The expected text is a fragment, so short entries check just the part that tells the rows
    // apart. The limits are split at the first colon, which is why 0:1:2 complains about 1:2. A
    // temperature needs digits on both sides of its point and has one decimal at the most. 6553.6
    // would be 65536 tenths, one past the end, and the very long number must be reported as out of
    // range instead of overflowing.
    const Row rows[] = {
        {{"--limits", "15"}, "--limits takes LOWER:UPPER in degrees, such as -199.9:15.0, not 15"},
        {{"--limits", "abc:15"}, "--limits: abc is not a temperature"},
        {{"--limits", "0:-1.25"}, "--limits: -1.25 is not a temperature"},
        {{"--limits", "1.:2"}, "--limits: 1. is not"},
        {{"--limits", ".5:2"}, "--limits: .5 is not"},
        {{"--limits", "+1:2"}, "--limits: +1 is not"},
        {{"--limits", "0:1:2"}, "--limits: 1:2 is not"},
        {{"--limits", "0:6553.6"}, "--limits: 6553.6 is outside -6553.5 to 6553.5"},
        {{"--limits", "-99999999999999999999999:0"}, "-99999999999999999999999 is outside"},
        {{"--limits", "20:15"}, "the lower limit 20 is above the upper limit 15"},
        {{"--limits"}, "--limits needs a value"},
        {{"--replug-after", "0"}, "--replug-after takes seconds above 0"},
        {{"--replug-after", "0.0001"}, "not 0.0001"},
        {{"--replug-after", "-1"}, "not -1"},
        {{"--replug-after", "86400.001"}, "not 86400.001"},
        {{"--replug-after", "1s"}, "not 1s"},
        {{"--link", ""}, "--link needs a value"},
        {{"--log", "f", "--link"}, "--link needs a value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unexpected argument stray"},
        {{"--silent=yes"}, "--silent"},
        {{"--model", "fridge"}, "--model takes heat-cool or heater, not fridge"},
        {{"--heater", "--model", "heat-cool"}, "--heater and --model heat-cool name different"},
        {{"--replug-after", "1", "--replug-with", "--model"}, "in --replug-with: --model needs"},
        {{"--replug-with", "--channels 1"}, "--replug-with needs --replug-after"},
        {{"--replug-after", "1", "--replug-with", "--channels 3"},
         "in --replug-with: --channels takes 1 or 2, not 3"},
        {{"--replug-after", "1", "--replug-with", "--limits"}, "in --replug-with: --limits needs"},
        {{"--replug-after", "1", "--replug-with", "--bogus"},
         "unknown option --bogus in --replug-with"},
        {{"--replug-after", "1", "--replug-with", "--channels 1 --link /tmp/m"},
         "--link applies to the whole program, not inside --replug-with"},
        {{"--replug-after", "1", "--replug-with", "--log /tmp/f"}, "--log applies"},
        {{"--replug-after", "1", "--replug-with", "--replug-after 2"}, "--replug-after applies"},
        {{"--replug-after", "1", "--replug-with", "--replug-with x"}, "--replug-with applies"},
    };
    for (const Row& row : rows) {
        // Brackets make an empty argument visible in the trace: --link followed by an empty value
        // prints as [--link][].
        std::string joined;
        for (const std::string& arg : row.args)
            joined += "[" + arg + "]";
        SCOPED_TRACE(joined);
        // A new string for each row keeps the text of an earlier refusal from satisfying this one.
        std::string error;
        EXPECT_FALSE(ParsePtyModuleOptions(row.args, error));
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
}

} // namespace
} // namespace kelvora
