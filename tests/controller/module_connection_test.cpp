/*
 * Checks how connecting finds the model, opens and sets up the port, and falls back to demo mode.
 * ConnectModule counts the devices, reads the description of the first, opens by serial number and
 * then configures the port; HeatCool and the window caption come from the description. A failed
 * count or description leaves the model unknown but does not stop the open, whereas a failed open
 * ends in demo mode. These tests run ConnectModule through rig.Do in place of the rig's own
 * Connect, so the log and failures of connecting can be compared.
 */
#include "support/controller_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ControllerRig;
using Call = VirtualModule::Call;

TEST(ConnectModule, NamesTheModelFromTheDescription) {
    struct Row {
        std::string description;
        std::uint8_t heatCool;
        std::string caption;
    };
    // HeatCool needs both "heat" and "cool" somewhere in the description, in either case, so
    // Heater or Cooler alone gives 0. The caption keeps the description's spelling and gains a
    // final period only for a heat/cool model.
    const Row rows[] = {
        {"Heat/Cool Module", 1, "Kelvora    Heat/Cool Module."},
        {"Heater", 0, "Kelvora    Heater"},
        {"Cooler", 0, "Kelvora    Cooler"},
        {"PREHEATED COOLANT UNIT", 1, "Kelvora    PREHEATED COOLANT UNIT."},
        {"heat and cool", 1, "Kelvora    heat and cool."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        ControllerRig rig({}, {{row.description, "S9040401"}});
        rig.Do(rig.Ctl.ConnectModule());
        EXPECT_EQ(rig.Ctl.State.HeatCool, row.heatCool);
        EXPECT_EQ(rig.View.Captions, std::vector<std::string>{row.caption});
        EXPECT_EQ(rig.Ctl.State.DemoMode, 0);
        EXPECT_TRUE(rig.Failures.empty());
    }
}

TEST(ConnectModule, OpensAndConfiguresThePortInOrder) {
    ControllerRig rig;
    rig.Do(rig.Ctl.ConnectModule());
    // The comparison is exact, including RX being purged before TX, the reverse of the order in
    // which the exchanges open.
    EXPECT_EQ(rig.Log, (std::vector<std::string>{"count", "describe 0", "open S9040401",
                                                 "flow 0 17 19", "data 8 0 0", "baud 9600",
                                                 "purge RX", "purge TX", "timeouts 200 200"}));
    EXPECT_EQ(rig.Module.BaudRate, 9600u);
}

TEST(ConnectModule, TakesTheModelFromDeviceZeroWhicheverOpens) {
    ControllerRig rig({}, {{"Cooler Pump", "P1"}, {"Heat/Cool Module", "S9040401"}});
    // The description is read at index 0 while the open goes by serial number, so the two may
    // concern different devices. Here HeatCool is 0 because of Cooler Pump, although the device
    // that opens is the Heat/Cool Module.
    rig.Module.ModuleIndex = 1;
    rig.Do(rig.Ctl.ConnectModule());
    EXPECT_EQ(rig.Ctl.State.HeatCool, 0);
    EXPECT_EQ(rig.View.Captions, std::vector<std::string>{"Kelvora    Cooler Pump"});
    EXPECT_EQ(rig.Ctl.State.DemoMode, 0);
}

TEST(ConnectModule, AModuleThatNoLongerNamesItsModelIsNotTakenForTheLastOne) {
    ControllerRig rig;
    rig.Do(rig.Ctl.ConnectModule());
    ASSERT_EQ(rig.Ctl.State.HeatCool, 1);
    for (const std::vector<VirtualModule::UsbDevice>& listed :
         {std::vector<VirtualModule::UsbDevice>{{"", "S9040401"}},
          std::vector<VirtualModule::UsbDevice>{}}) {
        SCOPED_TRACE(listed.size());
        rig.Module.Devices = listed;
        // Identification runs alone, without another open. It has to reset HeatCool both for an
        // empty description and for an empty device list, or the 1 from the first connection would
        // persist.
        rig.Do(rig.Ctl.IdentifyModule());
        EXPECT_EQ(rig.Ctl.State.HeatCool, 0);
        EXPECT_EQ(rig.Ctl.ModelName(), "unknown model (treated as a heater)");
    }
}

TEST(ConnectModule, WithoutAModuleEntersDemoMode) {
    ControllerRig rig({}, {});
    EXPECT_FALSE(rig.Do(rig.Ctl.ConnectModule()));
    EXPECT_EQ(rig.Ctl.State.DemoMode, 1);
    EXPECT_EQ(rig.Failures,
              std::vector<std::string>{"Open_USB_Device_By_Serial_Number - Device Not Found...."});
    // The caption follows once the operator has seen the notice.
    EXPECT_TRUE(rig.View.Captions.empty());
    rig.Ctl.ShowDemoMode();
    EXPECT_EQ(rig.View.Captions, std::vector<std::string>{"Kelvora    DEMO MODE"});
    // With a count of zero no description is asked for, and after the failed open no port setting
    // is attempted.
    EXPECT_EQ(rig.Log, (std::vector<std::string>{"count", "open S9040401"}));
}

TEST(ConnectModule, AFailedDescriptionLeavesThePrefixAlone) {
    ControllerRig rig;
    rig.Module.FailCall(Call::ListString, FT_IO_ERROR);
    rig.Do(rig.Ctl.ConnectModule());
    // Then, open, a module that named no model says how it is sent.
    EXPECT_EQ(rig.View.Captions,
              (std::vector<std::string>{"Kelvora    ",
                                        "Kelvora    unknown model (treated as a heater)"}));
    EXPECT_EQ(rig.Ctl.State.HeatCool, 0);
    EXPECT_EQ(rig.Ctl.ModelName(), "unknown model (treated as a heater)");
    EXPECT_EQ(rig.Failures,
              std::vector<std::string>{"GetFTDeviceDescription - General IO Error..."});
}

TEST(ConnectModule, AFailedCountNamesNoModelButStillOpens) {
    ControllerRig rig;
    // A failed count ends identification before a caption is written, so the single caption here
    // comes after the open. A failed description, by contrast, shows the bare prefix first.
    rig.Module.FailCall(Call::ListCount, FT_INSUFFICIENT_RESOURCES);
    rig.Do(rig.Ctl.ConnectModule());
    EXPECT_EQ(rig.View.Captions,
              std::vector<std::string>{"Kelvora    unknown model (treated as a heater)"});
    EXPECT_EQ(rig.Ctl.State.DemoMode, 0);
    EXPECT_EQ(rig.Failures,
              std::vector<std::string>{"GetFTDeviceCount - Insufficient Resources..."});
}

TEST(ConnectModule, SetUpFailuresAreReportedAndTheRestGoesOn) {
    ControllerRig rig;
    rig.Module.FailCall(Call::SetBaudRate, FT_INVALID_PARAMETER);
    // Status 99 has no text, so its failure is recorded as an empty string. The entry still
    // counts, and set-up goes on to the timeouts.
    rig.Module.FailCall(Call::PurgeRx, 99);
    rig.Do(rig.Ctl.ConnectModule());
    EXPECT_EQ(rig.Failures,
              (std::vector<std::string>{"FT_SetBaudRate - Invalid Parameter ...", ""}));
    EXPECT_EQ(rig.Log.back(), "timeouts 200 200");
    EXPECT_EQ(rig.Ctl.State.DemoMode, 0);
}

} // namespace
} // namespace kelvora
