// What a run tells its observers about readings and the close-down.
#include "run/subscription.h"
#include "run/support/run_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::RunRig;
using test::TwoChannelHeatCool;
using Texts = std::vector<std::string>;

TEST(RunEvents, EachReadingExchangeIsReportedOnceWithTheChannelsItShowed) {
    RunRig rig;
    rig.Module.Model.Channels[1].Temperature = 30.0;
    rig.Start();
    rig.Loop.RunFor(4000);
    rig.Settle();
    // The start-up's reading, then two polls.
    EXPECT_EQ(rig.Events.Taken, (Texts{"215 300", "215 300", "215 300"}));

    ModuleModel::Settings one = TwoChannelHeatCool();
    one.Channels = 1;
    RunRig single(one);
    single.Start();
    single.Loop.RunFor(2000);
    single.Settle();
    EXPECT_EQ(single.Events.Taken, (Texts{"215 -", "215 -"}));
}

TEST(RunEvents, TheCloseDownIsReportedOnlyWhenItWentOut) {
    RunRig running;
    running.Start();
    running.Run.RequestClose();
    running.Settle();
    EXPECT_EQ(running.Events.CloseDowns, 1);

    RunRig demo(TwoChannelHeatCool(), "Heat/Cool Module");
    demo.Module.Devices.clear();
    demo.Start();
    ASSERT_EQ(demo.Run.Link(), LinkState::Demo);
    demo.Run.RequestClose();
    demo.Settle();
    EXPECT_EQ(demo.Events.CloseDowns, 0);

    RunRig gone;
    gone.Start();
    gone.Module.Unplug();
    gone.Loop.RunFor(2500);
    gone.Run.RequestClose();
    gone.Settle();
    EXPECT_EQ(gone.Events.CloseDowns, 0);
    EXPECT_EQ(gone.Events.Taken.size(), 1u); // the poll that met the loss reports nothing
}

// With a window, each failure of an exchange holds the run in its turn: the
// next is told only once the one before has been acknowledged, and what
// follows them (the demo caption, the next step) waits for the last.
TEST(RunEvents, FailuresHoldTheRunOneAfterTheOtherInTheirOrder) {
    struct Holding final : RunObserver {
        std::vector<Notice> Held;
        void OnNotice(const Notice& notice) override {
            if (notice.Holds)
                Held.push_back(notice);
        }
    };

    RunRig demo(TwoChannelHeatCool());
    demo.Module.Devices.clear();
    Holding boxes;
    const Subscription showing(demo.Run, boxes);
    demo.Run.ExpectAcknowledgements(true);
    demo.Start();
    ASSERT_EQ(boxes.Held.size(), 1u);
    EXPECT_EQ(boxes.Held[0].Text, "Open_USB_Device_By_Serial_Number - Device Not Found....");
    demo.Run.Acknowledge(boxes.Held[0].Id);
    demo.Settle();
    ASSERT_EQ(boxes.Held.size(), 2u);
    EXPECT_EQ(boxes.Held[1].Kind, NoticeKind::Plain);
    EXPECT_TRUE(demo.Events.Captions.empty()) << "the caption came before the notice was seen";
    EXPECT_NE(demo.Run.Link(), LinkState::Demo);
    demo.Run.Acknowledge(boxes.Held[1].Id);
    demo.Settle();
    EXPECT_EQ(demo.Events.Captions, Texts{"Kelvora    DEMO MODE"});
    EXPECT_EQ(demo.Run.Link(), LinkState::Demo);

    // Two set-up calls fail: their boxes come one at a time, and the probe
    // goes out after the second.
    RunRig failing;
    failing.Module.FailCall(VirtualModule::Call::SetBaudRate, FT_IO_ERROR, 1);
    failing.Module.FailCall(VirtualModule::Call::SetTimeouts, FT_INVALID_PARAMETER, 1);
    Holding held;
    const Subscription watching(failing.Run, held);
    failing.Run.ExpectAcknowledgements(true);
    failing.Start();
    ASSERT_EQ(held.Held.size(), 1u);
    EXPECT_EQ(held.Held[0].Text, "FT_SetBaudRate - General IO Error...");
    failing.Run.Acknowledge(held.Held[0].Id);
    failing.Settle();
    ASSERT_EQ(held.Held.size(), 2u);
    EXPECT_EQ(held.Held[1].Text, "FT_SetTimeouts - Invalid Parameter ...");
    EXPECT_TRUE(failing.Lines().empty());
    failing.Run.Acknowledge(held.Held[1].Id);
    failing.Settle();
    EXPECT_EQ(failing.Run.Link(), LinkState::Running);
    ASSERT_FALSE(failing.Lines().empty());
    EXPECT_EQ(failing.Lines().front(), "#X01");
}

} // namespace
} // namespace kelvora
