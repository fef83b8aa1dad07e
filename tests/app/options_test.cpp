/*
 * Checks how a command line becomes either settings to run with or an exit code with a message. A
 * helper puts a program name before the arguments and hands the list to the parser, so a test
 * writes only what a user would type. The first two tests read fields of the parsed settings,
 * where an option left out must show as false or as an empty optional. The last one walks a table
 * of lines that must stop, with code 0 for help and version and 2 for a usage error.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// The list is taken by value, so the prepend changes this copy and a caller's list, such as a
// table row's, keeps only the arguments.
CommandLine Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("kelvora"));
    return ParseCommandLine(arguments);
}

TEST(CommandLineOptions, ChooseTheLinkAndTheVirtualModule) {
    const CommandLine none = Parse({});
    // An empty exit code means the program goes on to run; it is not the same as a code of 0,
    // which --help gives.
    EXPECT_FALSE(none.ExitCode);
    EXPECT_FALSE(none.Parsed.Simulate);

    const CommandLine simulate = Parse({"--simulate"});
    EXPECT_TRUE(simulate.Parsed.Simulate);
    EXPECT_EQ(simulate.Parsed.SimulatedChannels, 2);
    // This setting has three states: empty when no model is given, true for heater and false for
    // heat-cool. The checks below therefore compare with a value, since a plain truth test could
    // not tell empty from false.
    EXPECT_FALSE(simulate.Parsed.NamedHeater);

    const CommandLine variant = Parse({"--simulate", "--channels", "1", "--model=heater"});
    EXPECT_EQ(variant.Parsed.SimulatedChannels, 1);
    EXPECT_EQ(variant.Parsed.NamedHeater, true);
    // A serial device with no USB description is told its model.
    EXPECT_EQ(Parse({"--port", "/tmp/module", "--model", "heat-cool"}).Parsed.NamedHeater, false);
    EXPECT_EQ(Parse({"--port", "/dev/pts/3", "--model", "heater"}).Parsed.NamedHeater, true);

    EXPECT_EQ(Parse({"--port", "/dev/kelvora"}).Parsed.Port, "/dev/kelvora");
    // A USB place is kept as typed, just as a device path is. The same text also serves as a run's
    // name, since its dot does not come first.
    EXPECT_EQ(Parse({"--port", "1-2.3", "--name", "1-2.3"}).Parsed.Port, "1-2.3");
    const CommandLine list = Parse({"--list", "--json"});
    EXPECT_FALSE(list.ExitCode);
    EXPECT_TRUE(list.Parsed.List);
    EXPECT_TRUE(list.Parsed.Json);
    EXPECT_FALSE(Parse({"--list"}).Parsed.Json);

    const CommandLine recorded = Parse({"--log", "/tmp/run.csv", "--trend"});
    EXPECT_EQ(recorded.Parsed.LogFile, "/tmp/run.csv");
    EXPECT_TRUE(recorded.Parsed.Trend);
    EXPECT_TRUE(Parse({"--no-log"}).Parsed.NoLog);
    EXPECT_EQ(Parse({"--show", "alarms"}).Parsed.Show, SummonedWindow::Alarms);
    EXPECT_EQ(Parse({"--show=programs", "--name", "oven"}).Parsed.Show, SummonedWindow::Programs);
    // The --trend switch and --show are separate settings: the first must not fill in the second.
    EXPECT_FALSE(Parse({"--trend"}).Parsed.Show);

    const CommandLine programmed = Parse({"--headless", "--program", "soak.json"});
    EXPECT_EQ(programmed.Parsed.ProgramFile, "soak.json");
    EXPECT_TRUE(Parse({"--headless", "--resume-program"}).Parsed.ResumeProgram);
    const CommandLine remote = Parse({"--headless", "--name", "bath-2", "--listen", "5025"});
    EXPECT_TRUE(remote.Parsed.Headless);
    EXPECT_EQ(remote.Parsed.Name, "bath-2");
    EXPECT_EQ(remote.Parsed.Listen, "5025");
    // The address may be left out: the loopback and port 5025.
    EXPECT_FALSE(Parse({"--headless"}).Parsed.Listen);
    // An empty text is not an empty optional: --listen alone gives "", while leaving the option
    // out gives no value at all.
    EXPECT_EQ(Parse({"--listen"}).Parsed.Listen, "");
    // The word after --listen is not taken as its address when it is an option itself; the next
    // check shows that --headless still counts.
    EXPECT_EQ(Parse({"--listen", "--headless"}).Parsed.Listen, "");
    EXPECT_TRUE(Parse({"--listen", "--headless"}).Parsed.Headless);
    EXPECT_EQ(Parse({"--listen=0.0.0.0"}).Parsed.Listen, "0.0.0.0");
}

TEST(CommandLineOptions, TheFirstSetPointIsLastOrAValueReadAsEveryEntryReadsOne) {
    EXPECT_FALSE(Parse({"--headless"}).Parsed.FirstSetPoint);
    const std::optional<SetPointChoice> last = Parse({"--set-point", "last"}).Parsed.FirstSetPoint;
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->Last);
    const std::optional<SetPointChoice> value =
        Parse({"--headless", "--set-point=24.95"}).Parsed.FirstSetPoint;
    ASSERT_TRUE(value);
    EXPECT_FALSE(value->Last);
    // 24.95 lies between 249 and 250 tenths, and the lower one is expected.
    EXPECT_EQ(value->Tenths, 249); // as the field reads it
    // The dash does not make -5 an option here: it is read as the value, and -5 degrees is -50
    // tenths.
    EXPECT_EQ(Parse({"--set-point", "-5"}).Parsed.FirstSetPoint->Tenths, -50);
    // A service's own options after its unit's: the last given counts.
    const std::optional<SetPointChoice> later =
        Parse({"--headless", "--set-point", "last", "--set-point", "30"}).Parsed.FirstSetPoint;
    EXPECT_FALSE(later->Last);
    EXPECT_EQ(later->Tenths, 300);
}

TEST(CommandLineOptions, StopWithTheRightCodeAndMessage) {
    // A row holds one fragment to look for, not the whole message, so a second fragment of the
    // same output takes a second row, as --help has.
    struct Row {
        QStringList arguments;
        int code;
        const char* says;
    };
    // Form and range are told apart: 'warm' and 'Last' are no set point at all, while 7000 is a
    // number and is refused for its size.
    const Row rows[] = {
        {{"--help"}, 0, "--simulate"},
        {{"--version"}, 0, "Kelvora 1.7.0"},
        {{"--bogus"}, 2, "bogus"},
        {{"--simulate", "--channels", "3"}, 2, "--channels takes 1 or 2"},
        {{"--simulate", "--model", "fridge"}, 2, "--model takes"},
        {{"--channels", "1"}, 2, "--channels applies to --simulate only"},
        // A module found by USB has a description that names its model.
        {{"--model", "heater"}, 2, "--model applies to --simulate and to --port with a path"},
        {{"--port", "1-2", "--model", "heater"}, 2, "a module found by USB names its own model"},
        {{"--port", "/tmp/m", "--model", "cooler"}, 2, "--model takes heat-cool or heater"},
        {{"--simulate", "--port", "/dev/ttyUSB0"}, 2, "cannot be used together"},
        {{"extra"}, 2, "Unexpected argument"},
        {{"--log", "a.csv", "--no-log"}, 2, "cannot be used together"},
        {{"--log="}, 2, "--log needs a file name"},
        {{"--name", "bath 2"}, 2, "--name takes"},
        {{"--name", "../x"}, 2, "--name takes"},
        {{"--name", ".x"},
         2,
         "--name takes 1 to 64 letters, digits, -, _ and . (not first), other than control"},
        {{"--json"}, 2, "--json applies to --list only"},
        {{"--list", "--port", "1-2"}, 2, "--list takes only --json, not --port"},
        {{"--list", "--headless"}, 2, "--list takes only --json, not --headless"},
        {{"--name="}, 2, "--name takes"},
        {{"--headless", "--trend"}, 2, "needs a window"},
        {{"--show", "chart"}, 2, "--show takes trend, alarms or programs, not 'chart'"},
        {{"--show="}, 2, "--show takes trend, alarms or programs, not ''"},
        {{"--headless", "--show", "trend"}, 2, "--show needs a window"},
        {{"--help"}, 0, "Alarms (Ctrl+L)"},
        {{"--program="}, 2, "--program needs a file name"},
        {{"--resume-program"}, 2, "applies to --headless only"},
        {{"--headless", "--resume-program", "--program", "a.json"}, 2, "cannot be used together"},
        {{"--set-point", "warm"},
         2,
         "--set-point takes last or a set point: 'warm' is not a valid set point"},
        {{"--set-point="}, 2, "--set-point takes last or a set point: '' is not a valid set point"},
        {{"--set-point", "Last"}, 2, "'Last' is not a valid set point"},
        {{"--set-point", "7000"},
         2,
         "--set-point takes last or a set point: '7000' is out of range"},
        {{"--list", "--set-point", "last"}, 2, "--list takes only --json, not --set-point"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CommandLine parsed = Parse(row.arguments);
        // Asks whether a code is present, not whether it is nonzero, so the rows with code 0 pass.
        // It must hold before the code is dereferenced below.
        ASSERT_TRUE(parsed.ExitCode);
        EXPECT_EQ(*parsed.ExitCode, row.code);
        EXPECT_TRUE(parsed.Message.contains(QString::fromLatin1(row.says)))
            << parsed.Message.toStdString();
    }
}

} // namespace
} // namespace kelvora
