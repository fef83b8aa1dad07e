// What a run tells its observers about readings and the close-down.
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

} // namespace
} // namespace kelvora
