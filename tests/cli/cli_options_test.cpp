// kelvora-cli's command line: the commands, a negative set point, and what is
// a usage error.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(CliOptions, CommandsValuesAndUsageErrors) {
    struct Row {
        QStringList arguments;
        // "command value json name" when parsed, else the exit code and the
        // message's first line.
        std::string parsed;
        int exitCode = -1;
        std::string message = {};
    } const rows[] = {
        {{"read"}, "read  0 "},
        {{"--json", "status"}, "status  1 "},
        {{"watch", "--name", "bench-2"}, "watch  0 bench-2"},
        {{"set", "25.0", "--json"}, "set 25.0 1 "},
        {{"set", "-5"}, "set -5 0 "},
        {{"--json", "set", "-.5"}, "set -.5 1 "},
        {{"--name", "set", "read"}, "read  0 set"},
        {{}, "", 2, "No command given: read, set VALUE, status or watch."},
        {{"reed"}, "", 2, "Unknown command 'reed': read, set VALUE, status or watch."},
        {{"set"}, "", 2, "set needs a value in degrees Celsius, such as 'kelvora-cli set 25.0'."},
        {{"read", "1"}, "", 2, "Unexpected argument: 1"},
        {{"set", "1", "2"}, "", 2, "Unexpected argument: 2"},
        {{"read", "-5"}, "", 2, "Unknown option '5'."},
        {{"--name", "a/b", "read"},
         "",
         2,
         "--name takes 1 to 64 letters, digits, -, _ and . (not first), not 'a/b'"},
        {{"--version"}, "", 0, "kelvora-cli " KELVORA_VERSION},
    };
    const char* names[] = {"read", "set", "status", "watch"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CliCommandLine line = ParseCliCommandLine(QStringList{"kelvora-cli"} + row.arguments);
        if (row.exitCode >= 0) {
            ASSERT_TRUE(line.ExitCode);
            EXPECT_EQ(*line.ExitCode, row.exitCode);
            EXPECT_EQ(line.Message.section('\n', 0, 0).toStdString(), row.message);
            continue;
        }
        ASSERT_FALSE(line.ExitCode) << line.Message.toStdString();
        const CliOptions& o = line.Parsed;
        EXPECT_EQ(std::string(names[static_cast<int>(o.Command)]) + " " + o.Value.toStdString() +
                      " " + (o.Json ? "1" : "0") + " " + o.Name.toStdString(),
                  row.parsed);
    }
}

} // namespace
} // namespace kelvora
