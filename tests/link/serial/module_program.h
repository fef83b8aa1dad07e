#pragma once

#include "link/serial/serial_port_driver.h"
#include "transfer_on_loop.h"
#include "virtual_module_process.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace kelvora::test {

// A directory of the test's own for the module's frame log and link.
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

inline std::vector<LogLine> ReadLog(const std::string& path) {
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

    // Starts the program and opens `port`, or else the pty it printed.
    void Start(std::vector<std::string> args, const std::string& port = {}) {
        ASSERT_FALSE(dir.Path.empty());
        args.insert(args.end(), {"--log", LogPath()});
        module = std::make_unique<VirtualModuleProcess>(args);
        ASSERT_FALSE(module->Path().empty()) << "kelvora-virtual-module did not start";
        driver = std::make_unique<SerialPortDriver>(port.empty() ? module->Path() : port);
        Open();
    }

    // Opens the port with the program's own set-up.
    void Open() {
        ASSERT_EQ(driver->FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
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
        const FtTransferEnd written =
            WriteOnLoop(*driver, handle, frame.data(), static_cast<std::uint32_t>(frame.size()));
        EXPECT_EQ(written.Status, FT_OK);
        EXPECT_EQ(written.Moved, frame.size());
        char buffer[64] = {};
        const FtTransferEnd got = ReadOnLoop(*driver, handle, buffer, n);
        EXPECT_EQ(got.Status, readStatus);
        return std::string(buffer, got.Moved);
    }
};

} // namespace kelvora::test
