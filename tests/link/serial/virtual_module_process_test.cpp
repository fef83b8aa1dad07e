/*
 * Talks to the module program as a separate process, over the serial driver, and compares three
 * things: the replies that come back, the lines in its log file and how it exits. A test starts
 * the program first, then sends frames with Ask, and reads the log or the exit state last. The
 * final test goes without the fixture and handles the process directly.
 */
#include "module_program.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using test::LogLine;
using test::ModuleProgram;
using test::ReadLog;
using test::VirtualModuleProcess;

TEST_F(ModuleProgram, AnswersTheProgramsFramesAndLogsThemInOrder) {
    Start({});
    struct Row {
        std::string frame;
        std::string reply;
    };
    const Row rows[] = {
        {"*X01\r", "X01021.5\r"},  {"#X01\r", "X01021.5\r"},  {"*R01\r", "R01A000C8\r"},
        {"*R02\r", "R022003E8\r"}, {"*P012000C8\r", "P01\r"}, {"*P02A00064\r", "P02\r"},
        {"*Z02\r", "Z02\r"},       {"#Z02\r", "Z02\r"},
    };
    // Asking for exactly the reply's length, 4 bytes for "P01\r", lets the read end when the reply
    // is complete instead of waiting for more.
    for (const Row& row : rows)
        EXPECT_EQ(Ask(row.frame, static_cast<std::uint32_t>(row.reply.size())), row.reply)
            << row.frame;

    const std::vector<LogLine> log = ReadLog(LogPath());
    ASSERT_EQ(log.size(), std::size(rows));
    for (std::size_t i = 0; i < log.size(); ++i) {
        std::string shown = rows[i].frame;
        // The log spells the carriage return out, so "*X01\r" is compared as "*X01<CR>".
        shown.replace(shown.size() - 1, 1, "<CR>");
        EXPECT_EQ(log[i].Frame, shown);
        EXPECT_GE(log[i].Ms, i == 0 ? 0 : log[i - 1].Ms) << "times never go back";
    }
}

TEST_F(ModuleProgram, AOneChannelModuleLeavesChannelTwoUnanswered) {
    Start({"--channels", "1"});
    ASSERT_EQ(driver->FT_SetTimeouts(handle, 50, 200), FT_OK);
    EXPECT_EQ(Ask("#X01\r", 9), "");
    // A reply on channel one shows the module is running, so the silence above belongs to channel
    // two.
    EXPECT_EQ(Ask("*X01\r", 9), "X01021.5\r");
}

TEST_F(ModuleProgram, ASilentModuleStillHearsTheFrames) {
    Start({"--silent"});
    ASSERT_EQ(driver->FT_SetTimeouts(handle, 50, 200), FT_OK);
    EXPECT_EQ(Ask("*X01\r", 9), "");
    const std::vector<LogLine> log = ReadLog(LogPath());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Frame, "*X01<CR>");
}

TEST_F(ModuleProgram, AVanishingModuleFailsTheCallsAfterIt) {
    Start({"--vanish-after", "2"});
    EXPECT_EQ(Ask("*X01\r", 9), "X01021.5\r");
    // The second frame makes the module vanish before it answers.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("*R01\r", 10, FT_DEVICE_NOT_FOUND), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms)
        << "the read must not run out its timeout";
    std::uint32_t queued = 0;
    EXPECT_EQ(driver->FT_GetQueueStatus(handle, &queued), FT_DEVICE_NOT_FOUND);
    EXPECT_TRUE(module->Exited(1000ms));
    EXPECT_TRUE(module->ExitedCleanly());
    // The frame that triggers the vanishing is logged too, although it got no reply.
    EXPECT_EQ(ReadLog(LogPath()).size(), 2u);
}

TEST(ModuleProgramLife, EndsOnTheStopSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        VirtualModuleProcess module({});
        ASSERT_FALSE(module.Path().empty());
        ASSERT_EQ(::kill(module.Pid(), signal), 0);
        EXPECT_TRUE(module.Exited(1000ms)) << signal;
        // Clean means exit code 0; a program killed by the signal itself would give -1 and fail
        // here.
        EXPECT_TRUE(module.ExitedCleanly()) << signal;
    }
}

} // namespace
} // namespace kelvora
