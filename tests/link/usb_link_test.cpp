/*
 * Drives UsbLink against a virtual module that can be told to fail a call, hand over bytes or go
 * away, and checks the counts, buffers and failures the link then holds. Small coroutines wrap one
 * write or read. Now runs them where the driver ends a transfer at once, and the deferring driver
 * keeps the transfer open until the test ends it. Failures gather in the link, in call order,
 * until TakeFailures hands them over and leaves the list empty.
 */
#include "link/usb_link.h"
#include "sim/virtual_clock.h"
#include "sim/virtual_module.h"
#include "support/controller_rig.h"
#include "support/deferring_driver.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Call = VirtualModule::Call;
using test::Texts;
using TextList = std::vector<std::string>;

// An exchange of one write or read, as the controller awaits it.
Task<std::uint32_t> Write(UsbLink& link, std::uint32_t n) {
    // A failed transfer gives 0 here; the reason is found only in the link's failures, so a caller
    // that needs it has to take those too.
    const std::uint32_t moved = co_await link.WriteDeviceBuffer(n);
    co_return moved;
}
Task<std::uint32_t> Read(UsbLink& link, std::uint32_t n) {
    const std::uint32_t moved = co_await link.ReadDeviceBuffer(n);
    co_return moved;
}
// Runs one whose driver ends it at once; gives the bytes moved.
std::uint32_t Now(Task<std::uint32_t> exchange) {
    // Start runs the coroutine until it has to wait, which with the virtual module is the whole
    // exchange. Result is read only once Done holds, so an exchange still waiting gives a failed
    // expectation and 0.
    exchange.Start();
    EXPECT_TRUE(exchange.Done()) << "the virtual module ends a transfer at once";
    return exchange.Done() ? exchange.Result() : 0;
}

TEST(DeviceErrorText, NamesTheOperationAndTheStatus) {
    // Texts are compared exactly, down to the differing number of dots and the space before them.
    // Statuses 7 and 18 give no text at all, not even the operation's name.
    const std::pair<FT_STATUS, const char*> rows[] = {
        {1, "FT_Write - Invalid Handle..."},
        {2, "FT_Write - Device Not Found...."},
        {3, "FT_Write - Device Not Opened..."},
        {4, "FT_Write - General IO Error..."},
        {5, "FT_Write - Insufficient Resources..."},
        {6, "FT_Write - Invalid Parameter ..."},
        {7, ""},
        {18, ""},
    };
    for (const auto& [status, text] : rows)
        EXPECT_EQ(DeviceErrorText("FT_Write", status), text) << status;
}

// Members are destroyed in reverse order, so the link goes before the module it works on, and the
// module before its clock. Keep this order when adding one.
struct LinkFixture : ::testing::Test {
    VirtualClock clock;
    VirtualModule module{clock, {}};
    UsbLink link{module};

    void Open() { ASSERT_EQ(link.Open_USB_Device_By_Serial_Number("S9040401"), FT_OK); }
};

TEST_F(LinkFixture, EveryOperationNotesItsFailureUnderItsOwnName) {
    Open();
    struct Row {
        Call call;
        const char* name;
        std::function<void()> run;
    };
    const Row rows[] = {
        {Call::ListCount, "GetFTDeviceCount", [&] { link.GetFTDeviceCount(); }},
        {Call::ListString, "GetFTDeviceDescription", [&] { link.GetFTDeviceDescription(0); }},
        {Call::PurgeTx, "FT_Purge TX", [&] { link.PurgeDeviceTx(); }},
        {Call::PurgeRx, "FT_Purge RX", [&] { link.PurgeDeviceRx(); }},
        {Call::SetBaudRate, "FT_SetBaudRate", [&] { link.SetDeviceBaudRate(); }},
        {Call::SetDataCharacteristics, "FT_SetDataCharacteristics",
         [&] { link.SetDeviceDataCharacteristics(); }},
        {Call::SetFlowControl, "FT_SetFlowControl", [&] { link.SetDeviceFlowControl(); }},
        {Call::SetTimeouts, "FT_SetTimeouts", [&] { link.SetDeviceTimeouts(200, 200); }},
        {Call::GetQueueStatus, "FT_GetQueueStatus", [&] { link.GetDeviceQueueStatus(); }},
        {Call::Write, "FT_Write", [&] { EXPECT_EQ(Now(Write(link, 5)), 0u); }},
        {Call::Read, "FT_Read", [&] { EXPECT_EQ(Now(Read(link, 9)), 0u); }},
        {Call::OpenEx, "Open_USB_Device_By_Serial_Number",
         [&] { link.Open_USB_Device_By_Serial_Number("S9040401"); }},
    };
    // Each row arms the failure first and makes the call after it, which is why the call is kept
    // as a function. Exactly one entry must follow; a second would mean a failure noted twice or
    // left over from the row before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        module.FailCall(row.call, FT_IO_ERROR, 1);
        row.run();
        const std::vector<DeviceError> failures = link.TakeFailures();
        ASSERT_EQ(failures.size(), 1u);
        // The last field is false because the module is still attached: an IO error does not mark
        // it as gone.
        EXPECT_EQ(failures[0], (DeviceError{row.name, FT_IO_ERROR, "", false}));
        EXPECT_EQ(failures[0].Text(), std::string(row.name) + " - General IO Error...");
        EXPECT_TRUE(link.TakeFailures().empty()) << "taking them clears them";
    }
}

TEST_F(LinkFixture, WithoutAnOpenModuleEachCallFailsOnItsOwn) {
    // Open() is not called here. The failed purge does not keep the write from being tried, so
    // both leave an entry, in the order of the calls.
    link.PurgeDeviceTx();
    Now(Write(link, 5));
    EXPECT_EQ(Texts(link.TakeFailures()),
              (TextList{"FT_Purge TX - Invalid Handle...", "FT_Write - Invalid Handle..."}));
}

TEST_F(LinkFixture, AFailureSaysWhetherTheModuleHadGone) {
    Open();
    module.FailCall(Call::PurgeTx, FT_DEVICE_NOT_FOUND, 1); // a status alone says nothing
    link.PurgeDeviceTx();
    // No status is armed from here on. The purge and the read fail because the module is gone, and
    // that sets DeviceGone where the armed status above did not.
    module.Unplug();
    link.PurgeDeviceRx();
    Now(Read(link, 9));
    const std::vector<DeviceError> failures = link.TakeFailures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_FALSE(failures[0].DeviceGone);
    EXPECT_TRUE(failures[1].DeviceGone);
    EXPECT_TRUE(failures[2].DeviceGone);
    EXPECT_EQ(failures[2].Text(), "FT_Read - Device Not Found....");
}

TEST(DeviceErrorText, ABackendsDetailGoesOnASecondLine) {
    // The detail follows a line break. With an empty detail, as in the tests above, the text ends
    // after the status.
    EXPECT_EQ((DeviceError{"FT_Write", FT_DEVICE_NOT_FOUND, "The module on /dev/ttyUSB0 has gone."})
                  .Text(),
              "FT_Write - Device Not Found....\nThe module on /dev/ttyUSB0 has gone.");
}

// A real port ends a transfer later, from the event loop.
struct HeldTransfer : ::testing::Test {
    VirtualClock clock;
    VirtualModule module{clock, {}};
    // Sits between the link and the module and holds back the end of a transfer until the test
    // calls End.
    test::DeferringDriver driver{module};
    UsbLink link{driver};

    // A fatal failure in SetUp keeps gtest from running the test body, so the tests below can
    // count on an open link.
    void SetUp() override { ASSERT_EQ(link.Open_USB_Device_By_Serial_Number("S9040401"), FT_OK); }
};

TEST_F(HeldTransfer, TheExchangeWaitsForTheEndAndGoesOnWithIt) {
    // Eight characters and the carriage return make nine bytes, just what the read below asks for.
    module.InjectBytes("X01021.5\r");
    Task<std::uint32_t> exchange = Read(link, 9);
    bool ended = false;
    // The callback tells when the exchange is over. Holding() then shows that the read has reached
    // the driver, so a false flag means waiting and not a read that never began.
    exchange.Start([&] { ended = true; });
    ASSERT_TRUE(driver.Holding());
    EXPECT_FALSE(ended) << "the exchange went on before the read had ended";
    driver.End();
    ASSERT_TRUE(ended);
    EXPECT_EQ(exchange.Result(), 9u);
    EXPECT_EQ(std::string(link.RxBuffer.begin(), link.RxBuffer.begin() + 9), "X01021.5\r");
    EXPECT_TRUE(link.TakeFailures().empty());
    EXPECT_EQ(driver.Cancelled, 0);

    // A failure told later is noted as well, with no bytes.
    Task<std::uint32_t> failing = Write(link, 5);
    failing.Start();
    driver.End(FT_IO_ERROR);
    ASSERT_TRUE(failing.Done());
    EXPECT_EQ(failing.Result(), 0u);
    EXPECT_EQ(Texts(link.TakeFailures()), TextList{"FT_Write - General IO Error..."});
}

TEST_F(HeldTransfer, AnExchangeEndedWhileItWaitsCancelsItsTransfer) {
    {
        // The inner scope destroys the task while its read is still held. That has to cancel the
        // transfer, or the driver would later end one whose waiter no longer exists.
        Task<std::uint32_t> exchange = Read(link, 9);
        exchange.Start();
        ASSERT_TRUE(driver.Holding());
    } // the run went away mid-read
    EXPECT_EQ(driver.Cancelled, 1);
    EXPECT_FALSE(driver.Holding());
    // One that has ended cancels nothing.
    Task<std::uint32_t> ended = Write(link, 5);
    ended.Start();
    driver.End();
    ended.Reset();
    EXPECT_EQ(driver.Cancelled, 1);
}

TEST_F(LinkFixture, ReadFillsFromTheStartAndLeavesLaterBytes) {
    Open();
    // The filler shows which bytes a read touches: two of the nine asked for arrive, and the z
    // after them stays. The buffer is not cleared, so only the returned count tells how much of it
    // is new.
    link.RxBuffer.fill('z');
    module.InjectBytes("AB");
    EXPECT_EQ(Now(Read(link, 9)), 2u);
    EXPECT_EQ(std::string(link.RxBuffer.begin(), link.RxBuffer.begin() + 4), "ABzz");
}

TEST_F(LinkFixture, FailedCountsLeaveTheirValues) {
    Open();
    // Values other than zero, so that a failed call which reset them would show.
    link.DeviceCount = 7;
    link.RxQueueCount = 3;
    module.FailCall(Call::ListCount, FT_IO_ERROR, 1);
    module.FailCall(Call::GetQueueStatus, FT_IO_ERROR, 1);
    link.GetFTDeviceCount();
    link.GetDeviceQueueStatus();
    EXPECT_EQ(link.DeviceCount, 7u);
    EXPECT_EQ(link.RxQueueCount, 3u);
}

TEST(NameBuffer, TextStopsAtZeroByteAndAtFortyNineCharacters) {
    VirtualClock clock;
    const std::string longName(60, 'D');
    // The length 9 keeps the zero byte and the text after it: four letters, the zero, four
    // letters. Without it the string would end at "Heat" and the cut would not be tested.
    VirtualModule module{clock, {}, {{longName, "S9040401"}, {std::string("Heat\0Cool", 9), "X"}}};
    UsbLink link{module};

    link.GetFTDeviceDescription(0);
    EXPECT_EQ(link.DeviceDescription, std::string(49, 'D'));
    link.GetFTDeviceDescription(1);
    EXPECT_EQ(link.DeviceDescription, "Heat");

    // A serial number longer than 49 characters is cut before it reaches the driver.
    module.Devices[0].SerialNumber = std::string(49, 'S');
    // The 55 characters asked for can match the device's 49 only after the cut, so FT_OK proves
    // it.
    EXPECT_EQ(link.Open_USB_Device_By_Serial_Number(std::string(55, 'S')), FT_OK);
}

TEST(NameBuffer, FailedDescriptionLeavesTheTextAsItWas) {
    VirtualClock clock;
    VirtualModule module{clock, {}};
    UsbLink link{module};
    module.FailCall(Call::ListString, FT_DEVICE_NOT_FOUND);
    // The description is still empty in a new link and has to stay so. The failure is noted under
    // the name of the link's method.
    link.GetFTDeviceDescription(0);
    EXPECT_EQ(link.DeviceDescription, "");
    EXPECT_EQ(Texts(link.TakeFailures()),
              TextList{"GetFTDeviceDescription - Device Not Found...."});
}

} // namespace
} // namespace kelvora
