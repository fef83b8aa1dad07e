#include "link/serial/serial_port_driver.h"
#include "virtual_module_process.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using test::VirtualModuleProcess;

// A directory of the test's own for the module's frame log.
struct TempDir {
    std::string Path;
    TempDir() {
        char pattern[] = "/tmp/kelvora-serial-test-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            Path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!Path.empty())
            std::filesystem::remove_all(Path, ignored);
    }
};

struct LogLine {
    long Ms;
    std::string Frame;
};

std::vector<LogLine> ReadLog(const std::string& path) {
    std::vector<LogLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        LogLine line{-1, {}};
        fields >> line.Ms;
        std::getline(fields >> std::ws, line.Frame);
        lines.push_back(line);
    }
    return lines;
}

// The serial backend against the virtual module program, on the pty it made.
struct ModuleProgram : ::testing::Test {
    TempDir dir;
    std::unique_ptr<VirtualModuleProcess> module;
    std::unique_ptr<SerialPortDriver> driver;
    FT_HANDLE handle = 0;

    std::string LogPath() const { return dir.Path + "/frames.log"; }

    void Start(std::vector<std::string> args) {
        ASSERT_FALSE(dir.Path.empty());
        args.insert(args.end(), {"--log", LogPath()});
        module = std::make_unique<VirtualModuleProcess>(args);
        ASSERT_FALSE(module->Path().empty()) << "kelvora-virtual-module did not start";
        driver = std::make_unique<SerialPortDriver>(module->Path());
        ASSERT_EQ(driver->FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
        // The program's own set-up.
        ASSERT_EQ(driver->FT_SetFlowControl(handle, FT_FLOW_NONE, 0x11, 0x13), FT_OK);
        ASSERT_EQ(
            driver->FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
            FT_OK);
        ASSERT_EQ(driver->FT_SetBaudRate(handle, 9600), FT_OK);
        ASSERT_EQ(driver->FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
        ASSERT_EQ(driver->FT_SetTimeouts(handle, 200, 200), FT_OK);
    }

    // One exchange: the frame out, then a read of `n` bytes.
    std::string Ask(const std::string& frame, std::uint32_t n, FT_STATUS readStatus = FT_OK) {
        std::uint32_t written = 0;
        EXPECT_EQ(driver->FT_Write(handle, frame.data(), static_cast<std::uint32_t>(frame.size()),
                                   &written),
                  FT_OK);
        EXPECT_EQ(written, frame.size());
        char buffer[64] = {};
        std::uint32_t got = 0;
        EXPECT_EQ(driver->FT_Read(handle, buffer, n, &got), readStatus);
        return std::string(buffer, got);
    }
};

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
    for (const Row& row : rows)
        EXPECT_EQ(Ask(row.frame, static_cast<std::uint32_t>(row.reply.size())), row.reply)
            << row.frame;

    const std::vector<LogLine> log = ReadLog(LogPath());
    ASSERT_EQ(log.size(), std::size(rows));
    for (std::size_t i = 0; i < log.size(); ++i) {
        std::string shown = rows[i].frame;
        shown.replace(shown.size() - 1, 1, "<CR>");
        EXPECT_EQ(log[i].Frame, shown);
        EXPECT_GE(log[i].Ms, i == 0 ? 0 : log[i - 1].Ms) << "times never go back";
    }
}

TEST_F(ModuleProgram, AOneChannelModuleLeavesChannelTwoUnanswered) {
    Start({"--channels", "1"});
    ASSERT_EQ(driver->FT_SetTimeouts(handle, 50, 200), FT_OK);
    EXPECT_EQ(Ask("#X01\r", 9), "");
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
    EXPECT_EQ(ReadLog(LogPath()).size(), 2u);
}

TEST(ModuleProgramLife, EndsOnTheStopSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        VirtualModuleProcess module({});
        ASSERT_FALSE(module.Path().empty());
        ASSERT_EQ(::kill(module.Pid(), signal), 0);
        EXPECT_TRUE(module.Exited(1000ms)) << signal;
        EXPECT_TRUE(module.ExitedCleanly()) << signal;
    }
}

} // namespace
} // namespace kelvora
