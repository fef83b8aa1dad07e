// kelvora-cli's command line: the commands, a negative set point, and what is
// a usage error.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// Packs the parsed options into one text per row, so a single comparison also catches an option
// that was set without being asked for.
TEST(CliOptions, CommandsValuesAndUsageErrors) {
    // A row is either a line that parses, with the first text filled in, or a line that stops,
    // with that text empty and the exit code and message given.
    struct Row {
        QStringList arguments;
        // "command value json name [wait] [timeout]" when parsed, else the
        // exit code and the message's first line.
        std::string parsed;
        // The default of -1 marks a row that must parse; 0 and above is the exit code expected.
        int exitCode = -1;
        // The default lets a row that parses leave the message out.
        std::string message = {};
    } const rows[] = {
        {{"read"}, "read  0 "},
        {{"--json", "status"}, "status  1 "},
        {{"watch", "--name", "bench-2"}, "watch  0 bench-2"},
        {{"set", "25.0", "--json"}, "set 25.0 1 "},
        {{"set", "-5"}, "set -5 0 "},
        {{"--json", "set", "-.5"}, "set -.5 1 "},
        {{"--name", "set", "read"}, "read  0 set"},
        {{"wait"}, "wait  0 "},
        {{"wait", "--timeout", "90"}, "wait  0  90"},
        {{"set", "-5", "--wait", "--timeout", "2.5", "--json"}, "set -5 1  wait 2.5"},
        {{"set", "25", "--wait"}, "set 25 0  wait"},
        {{"prometheus-targets"}, "prometheus-targets  0 "},
        {{"prometheus-targets", "--watch", "/tmp/t.json"}, "prometheus-targets  0  > /tmp/t.json"},
        {{},
         "",
         2,
         "No command given: read, set VALUE, wait, status, watch, alarm, http-url or "
         "prometheus-targets."},
        {{"reed"},
         "",
         2,
         "Unknown command 'reed': read, set VALUE, wait, status, watch, alarm, http-url or "
         "prometheus-targets."},
        {{"watch", "--watch", "x"},
         "",
         2,
         "--watch applies to prometheus-targets only (watch is a command of its own)"},
        {{"prometheus-targets", "--watch", ""},
         "",
         2,
         "--watch needs a file to write the targets to"},
        {{"--name", "a", "prometheus-targets"},
         "",
         2,
         "prometheus-targets lists every run; --name does not apply"},
        {{"read", "--wait"}, "", 2, "--wait applies to set only (wait waits by itself)"},
        {{"set", "25", "--timeout", "5"}, "", 2, "--timeout applies to wait and set --wait only"},
        {{"wait", "--timeout", "0"},
         "",
         2,
         "--timeout takes seconds above 0 (up to 604800), not '0'"},
        {{"wait", "--timeout", "soon"},
         "",
         2,
         "--timeout takes seconds above 0 (up to 604800), not 'soon'"},
        {{"set"}, "", 2, "set needs a value in degrees Celsius, such as 'kelvora-cli set 25.0'."},
        {{"read", "1"}, "", 2, "Unexpected argument: 1"},
        {{"set", "1", "2"}, "", 2, "Unexpected argument: 2"},
        {{"read", "-5"}, "", 2, "Unknown option '5'."},
        {{"--name", "a/b", "read"},
         "",
         2,
         "--name takes 1 to 64 letters, digits, -, _ and . (not first), other than control, not 'a/b'"},
        {{"--version"}, "", 0, "kelvora-cli " KELVORA_VERSION},
    };
    // Indexed by the command's numeric value, so the words must stand in the order of the
    // enumerators. A command added or moved there has to be added or moved here too, or rows would
    // show another command's word or read past the end.
    const char* names[] = {
        "read", "set", "status", "watch", "wait", "http-url", "prometheus-targets", "alarm"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        // The parser expects the program's name as the first element, as in a real argument list.
        const CliCommandLine line = ParseCliCommandLine(QStringList{"kelvora-cli"} + row.arguments);
        // Zero belongs on this side: --version stops the program as a usage error does, only with
        // code 0.
        if (row.exitCode >= 0) {
            ASSERT_TRUE(line.ExitCode);
            EXPECT_EQ(*line.ExitCode, row.exitCode);
            // Just the first line is compared, so text that follows the reason, such as a hint to
            // try --help, does not matter here.
            EXPECT_EQ(line.Message.section('\n', 0, 0).toStdString(), row.message);
            continue;
        }
        // Prints the parser's own message when a line that should parse was refused.
        ASSERT_FALSE(line.ExitCode) << line.Message.toStdString();
        const CliOptions& o = line.Parsed;
        // An empty field leaves its separators in place. For read the value is empty, which gives
        // two blanks before the 0 and one after it: "read  0 ". With wait --timeout 90 the empty
        // name is followed by " 90", which gives "wait  0  90". The wait mark stands for the
        // --wait option, so the wait command alone does not show it.
        EXPECT_EQ(
            std::string(names[static_cast<int>(o.Command)]) + " " + o.Value.toStdString() + " " +
                (o.Json ? "1" : "0") + " " + o.Name.toStdString() + (o.WaitSettled ? " wait" : "") +
                (o.TimeoutSeconds ? " " + QString::number(*o.TimeoutSeconds).toStdString() : "") +
                (o.WatchFile.isEmpty() ? "" : " > " + o.WatchFile.toStdString()),
            row.parsed);
    }
}

// The setting and its value may stand before or after --channel, and a negative value such as -5
// or -.5 must not be taken for an option.
TEST(CliOptions, AlarmSettingsTheirValuesAndChannels) {
    // Here the message decides the kind of row: with one, the line must be refused with exit code
    // 2; without one, it must parse.
    struct Row {
        QStringList arguments;
        // "setting value channel" when parsed, else the message's first line
        // (exit code 2).
        std::string parsed;
        // Empty by default, which marks the row as one that parses.
        std::string message = {};
    } const rows[] = {
        {{"alarm"}, "  0"},
        {{"alarm", "--json"}, "  0"},
        {{"alarm", "high", "40"}, "high 40 0"},
        {{"alarm", "high", "off", "--channel", "2"}, "high off 2"},
        {{"alarm", "--channel", "2", "low", "-5"}, "low -5 2"},
        {{"alarm", "low", "-.5", "--channel", "1"}, "low -.5 1"},
        {{"alarm", "hysteresis", "0.5"}, "hysteresis 0.5 0"},
        {{"alarm", "sensor-open", "on", "--channel", "2"}, "sensor-open on 2"},
        // The value's form is checked when the command runs, as set's is.
        {{"alarm", "link-lost", "maybe"}, "link-lost maybe 0"},
        {{"--name", "alarm", "alarm", "reached-time", "90"}, "reached-time 90 0"},
        {{"alarm", "hihg", "40"},
         "",
         "Unknown alarm setting 'hihg': high, low, sensor-open, link-lost, not-responding, "
         "reached, reached-band, reached-time, hysteresis."},
        {{"alarm", "high"}, "", "alarm high needs a value, such as 'kelvora-cli alarm high 40'."},
        {{"alarm", "link-lost"},
         "",
         "alarm link-lost needs a value, such as 'kelvora-cli alarm link-lost on'."},
        {{"alarm", "high", "40", "41"}, "", "Unexpected argument: 41"},
        {{"alarm", "link-lost", "on", "--channel", "2"},
         "",
         "--channel applies to alarm high, low and sensor-open only"},
        {{"alarm", "--channel", "1"},
         "",
         "--channel applies to alarm high, low and sensor-open only"},
        {{"read", "--channel", "1"},
         "",
         "--channel applies to alarm high, low and sensor-open only"},
        {{"alarm", "high", "40", "--channel", "3"}, "", "--channel takes 1 or 2, not '3'"},
        {{"alarm", "hysteresis", "1", "x"}, "", "Unexpected argument: x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CliCommandLine line = ParseCliCommandLine(QStringList{"kelvora-cli"} + row.arguments);
        // Refused rows end in this branch, since their options are not to be read.
        if (!row.message.empty()) {
            ASSERT_TRUE(line.ExitCode);
            EXPECT_EQ(*line.ExitCode, 2);
            // The first line carries the reason, so the comparison stops at the first line break.
            EXPECT_EQ(line.Message.section('\n', 0, 0).toStdString(), row.message);
            continue;
        }
        ASSERT_FALSE(line.ExitCode) << line.Message.toStdString();
        const CliOptions& o = line.Parsed;
        // Checked apart from the text below, because rows such as --name alarm alarm use the
        // command's word as a value as well.
        EXPECT_EQ(o.Command, CliCommand::Alarm);
        // Channel 0 stands for no --channel given. A bare alarm has neither setting nor value,
        // which leaves two blanks before the 0: "  0". With high off --channel 2 the text is "high
        // off 2".
        EXPECT_EQ(o.AlarmSetting.toStdString() + " " + o.Value.toStdString() + " " +
                      std::to_string(o.Channel),
                  row.parsed);
    }
}

} // namespace
} // namespace kelvora
