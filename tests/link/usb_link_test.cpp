/*
 * Runs the USB link against a simulated module and a view that records its message boxes, so both
 * device data and error reports can be checked without hardware. A test makes a chosen driver call
 * fail or queues bytes in the module, calls the link, then looks at the link's public fields and
 * the recorded boxes. Tests that need a handle call Open first.
 */
#include "link/usb_link.h"
#include "sim/virtual_clock.h"
#include "sim/virtual_module.h"
#include "support/controller_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::Box;
using Call = VirtualModule::Call;

// Statuses 1 to 6 have a text, joined to the operation's name; 7 and 18 stand for those without
// one and give an empty string, with not even the name in it.
TEST(DeviceErrorText, NamesTheOperationAndTheStatus) {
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

// Members are built in the order they are declared. The module takes the clock, and the link takes
// the module and the view, so the link has to stay last.
struct LinkFixture : ::testing::Test {
    VirtualClock clock;
    VirtualModule module{clock, {}};
    test::RecordingView view;
    UsbLink link{module, view};

    void Open() { ASSERT_EQ(link.Open_USB_Device_By_Serial_Number("S9040401"), FT_OK); }
};

TEST_F(LinkFixture, EveryOperationReportsItsOwnName) {
    Open();
    struct Row {
        Call call;
        const char* name;
        std::function<void()> run;
    };
    // Each row pairs the driver call to fail with the name expected in the box, which is often the
    // link's own method name and not the driver's. Both purges have separate names. The OpenEx row
    // stands last, so the rows before it run on the handle that Open got.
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
        {Call::Write, "FT_Write", [&] { link.WriteDeviceBuffer(5); }},
        {Call::Read, "FT_Read", [&] { link.ReadDeviceBuffer(9); }},
        {Call::OpenEx, "Open_USB_Device_By_Serial_Number",
         [&] { link.Open_USB_Device_By_Serial_Number("S9040401"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without clearing, boxes from earlier rows would add up and the count of one below would
        // fail from the second row on.
        view.Boxes.clear();
        module.FailCall(row.call, FT_IO_ERROR, 1);
        row.run();
        ASSERT_EQ(view.Boxes.size(), 1u);
        EXPECT_EQ(view.Boxes[0], (Box{"error", std::string(row.name) + " - General IO Error..."}));
    }
}

// Open is left out on purpose. The first failure does not silence the second: two calls give two
// boxes, in call order.
TEST_F(LinkFixture, WithoutAnOpenModuleEachCallShowsItsOwnBox) {
    link.PurgeDeviceTx();
    link.WriteDeviceBuffer(5);
    EXPECT_EQ(view.Boxes, (std::vector<Box>{{"error", "FT_Purge TX - Invalid Handle..."},
                                            {"error", "FT_Write - Invalid Handle..."}}));
}

TEST_F(LinkFixture, ReadFillsFromTheStartAndLeavesLaterBytes) {
    Open();
    // The filler shows which bytes the read touched. Two bytes arrive of the nine asked for, so
    // the result is 2, and positions 2 and 3 still hold 'z': no terminating zero is added.
    link.RxBuffer.fill('z');
    module.InjectBytes("AB");
    EXPECT_EQ(link.ReadDeviceBuffer(9), 2u);
    EXPECT_EQ(std::string(link.RxBuffer.begin(), link.RxBuffer.begin() + 4), "ABzz");
}

TEST_F(LinkFixture, FailedCountsLeaveTheirValues) {
    Open();
    // Both start values are nonzero, so a failed call that reset its count to 0 would be noticed.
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
    // The length 9 is needed for the second name: built from the bare literal, the string would
    // already end at "Heat" and the zero byte would not be tested.
    VirtualModule module{clock, {}, {{longName, "S9040401"}, {std::string("Heat\0Cool", 9), "X"}}};
    test::RecordingView view;
    UsbLink link{module, view};

    link.GetFTDeviceDescription(0);
    EXPECT_EQ(link.DeviceDescription, std::string(49, 'D'));
    link.GetFTDeviceDescription(1);
    EXPECT_EQ(link.DeviceDescription, "Heat");

    // A serial number longer than 49 characters is cut before it reaches the driver.
    module.Devices[0].SerialNumber = std::string(49, 'S');
    // The 55 characters become 49, which is exactly the serial number the device was just given,
    // so the open finds it.
    EXPECT_EQ(link.Open_USB_Device_By_Serial_Number(std::string(55, 'S')), FT_OK);
}

TEST(NameBuffer, FailedDescriptionLeavesTheTextAsItWas) {
    VirtualClock clock;
    VirtualModule module{clock, {}};
    test::RecordingView view;
    UsbLink link{module, view};
    module.FailCall(Call::ListString, FT_DEVICE_NOT_FOUND);
    link.GetFTDeviceDescription(0);
    EXPECT_EQ(link.DeviceDescription, "");
    // Using at(0) makes a missing box a test failure by exception, where plain indexing would be
    // undefined.
    EXPECT_EQ(view.Boxes.at(0).Text, "GetFTDeviceDescription - Device Not Found....");
}

} // namespace
} // namespace kelvora
