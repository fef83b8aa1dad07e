#include "support/controller_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::Box;
using test::ControllerRig;
using Call = VirtualModule::Call;
using Log = std::vector<std::string>;

struct SetPointFixture : ::testing::Test {
    ControllerRig rig;
    void SetUp() override {
        rig.Connect();
        rig.Ctl.State.HeatCool = 1;
        rig.Ctl.State.SetPointMax = 100.0;
        rig.Ctl.State.SecondSetPointEnabled = 1;
    }
    std::vector<std::string> Frames() const {
        std::vector<std::string> frames;
        for (const auto& entry : rig.Log)
            if (entry.rfind("write ", 0) == 0)
                frames.push_back(entry.substr(6));
        return frames;
    }
};

TEST_F(SetPointFixture, SendsBothParametersWithTheirReplyWaits) {
    rig.Ctl.SendSetPoint(20.0);
    // Each poll comes before its wait, so the reply is seen at the second wait's start.
    EXPECT_EQ(rig.Log,
              (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "queue", "wait 100",
                   "queue", "wait 100", "read 4", "write *P022000B4<CR>", "queue", "queue",
                   "wait 100", "queue", "wait 100", "read 4", "purge RX"}));
}

TEST_F(SetPointFixture, SendsEachFrameToBothChannels) {
    rig.Ctl.State.DualChannel = 1;
    rig.Ctl.SendSetPoint(20.0);
    EXPECT_EQ(Frames(),
              (Log{"*P012000C8<CR>", "#P012000C8<CR>", "*P022000B4<CR>", "#P022000B4<CR>"}));
    EXPECT_EQ(std::count(rig.Log.begin(), rig.Log.end(), "read 4"), 4);
}

TEST_F(SetPointFixture, LeavesOutTheSecondParameterAndTheFinalPurge) {
    rig.Ctl.State.SecondSetPointEnabled = 0;
    rig.Ctl.State.DualChannel = 1;
    rig.Ctl.SendSetPoint(20.0);
    EXPECT_EQ(Frames(), (Log{"*P012000C8<CR>", "#P012000C8<CR>"}));
    EXPECT_EQ(rig.Log.back(), "read 4");
}

TEST_F(SetPointFixture, ClampsToTheUpperLimitOnly) {
    rig.Ctl.State.SetPointMax = 25.0;
    rig.Ctl.State.SetPointMin = 10.0;
    rig.Ctl.SendSetPoint(30.0);
    EXPECT_EQ(Frames(), (Log{"*P012000FA<CR>", "*P022000E6<CR>"}));
    rig.Log.clear();
    rig.Ctl.SendSetPoint(-10.0); // no lower clamp here
    EXPECT_EQ(Frames(), (Log{"*P01A00096<CR>", "*P02A00064<CR>"}));
}

TEST_F(SetPointFixture, WaitsAtMostFivePollsForAMissingReply) {
    rig.Module.Model.Channels[0].Silent = true;
    rig.Ctl.State.SecondSetPointEnabled = 0;
    const std::uint32_t start = rig.Clock.GetTickCount();
    rig.Ctl.SendSetPoint(20.0);
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "queue",
                            "wait 100", "queue", "wait 100", "queue", "wait 100", "queue",
                            "wait 100", "queue", "wait 100", "read 4"}));
    EXPECT_EQ(rig.Clock.GetTickCount() - start, 500u);
}

TEST_F(SetPointFixture, AFailingPollEndsTheWaitAtOnce) {
    rig.Ctl.State.SecondSetPointEnabled = 0;
    rig.Module.FailCall(Call::GetQueueStatus, FT_IO_ERROR, 1);
    rig.Ctl.SendSetPoint(20.0);
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "read 4"}));
    EXPECT_EQ(rig.View.Boxes,
              (std::vector<Box>{{"error", "FT_GetQueueStatus - General IO Error..."}}));
}

TEST_F(SetPointFixture, ExtraReplyBytesEndTheNextWaitAtItsFirstPoll) {
    rig.Module.Filter = [](const std::string& line, std::string reply) {
        return line.rfind("*P01", 0) == 0 ? reply + "OK\r\n" : reply;
    };
    rig.Ctl.SendSetPoint(20.0);
    // The P02 wait finds the leftover four bytes at once.
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "queue",
                            "wait 100", "queue", "wait 100", "read 4", "write *P022000B4<CR>",
                            "queue", "read 4", "purge RX"}));
}

TEST_F(SetPointFixture, ReachesTheModule) {
    rig.Ctl.SendSetPoint(12.34);
    EXPECT_EQ(rig.Module.Model.Channels[0].P01, 0x7B);
    EXPECT_EQ(rig.Module.Model.Channels[0].P02, 0x67);
}

} // namespace
} // namespace kelvora
