/*
 * Runs three query frames against attached hardware, and is skipped unless the environment asks
 * for it. The port is opened and set up first, then each frame is written, its reply read and
 * compared by its first three characters, and both directions purged before the next frame.
 */
#include "link/serial/serial_port_driver.h"
#include "transfer_on_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kelvora {
namespace {

// Talks to a real module on this machine. Set KELVORA_TEST_MODULE=1 with the
// module plugged in (and KELVORA_TEST_PORT=/dev/ttyUSBn to open a port by path
// rather than by the module's USB serial number).
TEST(RealModule, AnswersATemperatureAndItsLimits) {
    if (std::getenv("KELVORA_TEST_MODULE") == nullptr)
        GTEST_SKIP() << "no module: set KELVORA_TEST_MODULE=1 with one plugged in";
    const char* port = std::getenv("KELVORA_TEST_PORT");
    // An empty path leaves the driver to find the module by the serial number given at the open.
    SerialPortDriver driver{port != nullptr ? port : ""};

    std::uint32_t count = 0;
    ASSERT_EQ(driver.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    // The count is checked only without a path, since a port named by path need not belong to an
    // FTDI device.
    if (port == nullptr) {
        EXPECT_GE(count, 1u) << "no FTDI USB device is attached";
    }

    FT_HANDLE handle = 0;
    ASSERT_EQ(driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK)
        << driver.TakeErrorDetail();
    ASSERT_EQ(driver.FT_SetFlowControl(handle, FT_FLOW_NONE, 0x11, 0x13), FT_OK);
    ASSERT_EQ(driver.FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
              FT_OK);
    ASSERT_EQ(driver.FT_SetBaudRate(handle, 9600), FT_OK);
    ASSERT_EQ(driver.FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 200, 200), FT_OK);

    struct Row {
        std::string frame;
        std::string replyStart;
    };
    const Row rows[] = {{"*X01\r", "X01"}, {"*R01\r", "R01"}, {"*R02\r", "R02"}};
    for (const Row& row : rows) {
        const FtTransferEnd written = test::WriteOnLoop(driver, handle, row.frame.data(), 5);
        ASSERT_EQ(written.Status, FT_OK);
        EXPECT_EQ(written.Moved, 5u);
        char reply[16] = {};
        // A short or missing reply also ends with FT_OK, once the 200 ms have passed, so it is the
        // prefix check below that proves an answer came.
        const FtTransferEnd got = test::ReadOnLoop(driver, handle, reply, 9);
        ASSERT_EQ(got.Status, FT_OK);
        EXPECT_EQ(std::string(reply, got.Moved).substr(0, 3), row.replyStart) << row.frame;
        // Bytes left beyond the nine read would otherwise start the next reply and break its
        // prefix.
        ASSERT_EQ(driver.FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    }
}

} // namespace
} // namespace kelvora
