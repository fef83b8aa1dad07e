/*
 * Checks how a set point in tenths becomes the P01 and P02 frames and how the replies are awaited.
 * SendSetPoint derives both parameters from HeatCool, writes each one to the channels in use and
 * polls for a four-byte reply before going on. The expected logs fix the timing, and Frames
 * reduces a log to what was written. The last test sweeps the set points from -199.9 to 999.9
 * through ReadSetPoint and SendSetPoint and compares the frames with a separately written rule.
 */
#include "controller/text_conversion.h"
#include "support/controller_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ControllerRig;
using Call = VirtualModule::Call;
using Log = std::vector<std::string>;

// Starts each test as a heat/cool module with the second parameter enabled; a test that needs
// another mode changes the state before it sends.
struct SetPointFixture : ::testing::Test {
    ControllerRig rig;
    void SetUp() override {
        rig.Connect();
        rig.Ctl.State.HeatCool = 1;
        rig.Ctl.State.SecondSetPointEnabled = 1;
    }
    // Keeps the log's order and strips the six characters of "write ", so a frame still ends in
    // <CR>.
    std::vector<std::string> Frames() const {
        std::vector<std::string> frames;
        for (const auto& entry : rig.Log)
            if (entry.rfind("write ", 0) == 0)
                frames.push_back(entry.substr(6));
        return frames;
    }
};

TEST_F(SetPointFixture, SendsBothParametersWithTheirReplyWaits) {
    // 200 tenths is 00C8 in hex. In heat/cool mode the second parameter lies 20 tenths lower here,
    // at 180 or 00B4.
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(20.0)));
    // Each poll comes before its wait, so the reply is seen at the second wait's start.
    EXPECT_EQ(rig.Log,
              (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "queue", "wait 100",
                   "queue", "wait 100", "read 4", "write *P022000B4<CR>", "queue", "queue",
                   "wait 100", "queue", "wait 100", "read 4", "purge RX"}));
}

TEST_F(SetPointFixture, SendsEachFrameToBothChannels) {
    rig.Ctl.State.DualChannel = 1;
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(20.0)));
    // P01 goes to both channels before P02 goes to either, and the four frames bring four reads.
    EXPECT_EQ(Frames(),
              (Log{"*P012000C8<CR>", "#P012000C8<CR>", "*P022000B4<CR>", "#P022000B4<CR>"}));
    EXPECT_EQ(std::count(rig.Log.begin(), rig.Log.end(), "read 4"), 4);
}

TEST_F(SetPointFixture, LeavesOutTheSecondParameterAndTheFinalPurge) {
    rig.Ctl.State.SecondSetPointEnabled = 0;
    rig.Ctl.State.DualChannel = 1;
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(20.0)));
    EXPECT_EQ(Frames(), (Log{"*P012000C8<CR>", "#P012000C8<CR>"}));
    // The closing purge RX belongs to the second parameter, so without it the exchange ends on the
    // last read.
    EXPECT_EQ(rig.Log.back(), "read 4");
}

TEST_F(SetPointFixture, SendsTheTenthsItIsGiven) {
    // The run has clamped them to the limits.
    rig.Do(rig.Ctl.SendSetPoint(300));
    EXPECT_EQ(Frames(), (Log{"*P0120012C<CR>", "*P02200064<CR>"}));
    rig.Log.clear();
    // -100 lies below the 5 degree threshold, so P01 drops by 50 to -150, sent as magnitude 0096
    // in the A0 form, while P02 stays at -100 or 0064.
    rig.Do(rig.Ctl.SendSetPoint(-100));
    EXPECT_EQ(Frames(), (Log{"*P01A00096<CR>", "*P02A00064<CR>"}));
}

TEST_F(SetPointFixture, WaitsAtMostFivePollsForAMissingReply) {
    rig.Module.Model.Channels[0].Silent = true;
    rig.Ctl.State.SecondSetPointEnabled = 0;
    const std::uint32_t start = rig.Clock.GetTickCount();
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(20.0)));
    // One poll comes first, then five rounds of poll and wait make 5 x 100 = 500 ticks. The read
    // of four bytes is still issued although nothing came.
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "queue",
                            "wait 100", "queue", "wait 100", "queue", "wait 100", "queue",
                            "wait 100", "queue", "wait 100", "read 4"}));
    EXPECT_EQ(rig.Clock.GetTickCount() - start, 500u);
}

TEST_F(SetPointFixture, AFailingPollEndsTheWaitAtOnce) {
    rig.Ctl.State.SecondSetPointEnabled = 0;
    rig.Module.FailCall(Call::GetQueueStatus, FT_IO_ERROR, 1);
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(20.0)));
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "read 4"}));
    EXPECT_EQ(rig.Failures, Log{"FT_GetQueueStatus - General IO Error..."});
}

TEST_F(SetPointFixture, ExtraReplyBytesEndTheNextWaitAtItsFirstPoll) {
    // The extra four bytes stay queued after the read of four, because nothing is purged between
    // P01 and P02.
    rig.Module.Filter = [](const std::string& line, std::string reply) {
        return line.rfind("*P01", 0) == 0 ? reply + "OK\r\n" : reply;
    };
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(20.0)));
    // The P02 wait finds the leftover four bytes at once.
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *P012000C8<CR>", "queue", "queue",
                            "wait 100", "queue", "wait 100", "read 4", "write *P022000B4<CR>",
                            "queue", "read 4", "purge RX"}));
}

TEST_F(SetPointFixture, ReachesTheModule) {
    rig.Do(rig.Ctl.SendSetPoint(SetPointTenths(12.34)));
    // 12.34 becomes 123 tenths, 7B in hex, and P02 is 123 - 20 = 103, or 67.
    EXPECT_EQ(rig.Module.Model.Channels[0].P01, 0x7B);
    EXPECT_EQ(rig.Module.Model.Channels[0].P02, 0x67);
}

// The module's rule for its two parameters, in tenths of a degree, as its
// documentation states it: thresholds 5, 25 and 27 degrees, offsets 5, 2 and
// 5 degrees, a fixed 10 degrees.
std::pair<std::int64_t, std::int64_t> RuleFor(std::int64_t x, bool heatCool) {
    // At the edges, heat/cool gives {0, 50} for 50 and {51, 31} for 51, and P02 jumps from 230 at
    // 250 to 100 at 251. Otherwise 270 gives {220, 270} and 271 gives {271, 321}.
    if (heatCool)
        return {x > 50 ? x : x - 50, x <= 50 ? x : x <= 250 ? x - 20 : 100};
    return {x > 270 ? x : x - 50, x > 270 ? x + 50 : x};
}

// The magnitude a frame carries: "*P01A00096" carries 150.
std::int64_t FrameMagnitude(const std::string& frame) {
    // Characters 4 and 5 hold the sign form and 6 to 9 the hex digits, so the sign is lost here
    // and has to be checked separately.
    return std::stoll(frame.substr(6, 4), nullptr, 16);
}

TEST_F(SetPointFixture, EveryOneDecimalValueGoesOutAsTheTenthsItIsWrittenWith) {
    for (const bool heatCool : {true, false}) {
        for (const bool second : {true, false}) {
            rig.Ctl.State.HeatCool = heatCool ? 1 : 0;
            rig.Ctl.State.SecondSetPointEnabled = second ? 1 : 0;
            for (std::int64_t tenths = -1999; tenths <= 9999; ++tenths) {
                // Written as the operator types it: "-0.5", "24.9", "999.9".
                const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
                const std::string text = (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) +
                                         "." + std::to_string(magnitude % 10);
                const SetPointInput input = ReadSetPoint(text);
                ASSERT_EQ(input.Tenths, tenths) << text;
                // The rig serves the whole sweep, so the log is emptied to leave Frames with this
                // send alone.
                rig.Log.clear();
                rig.Do(rig.Ctl.SendSetPoint(*input.Tenths));
                const std::vector<std::string> frames = Frames();
                const auto [p01, p02] = RuleFor(tenths, heatCool);
                ASSERT_EQ(frames.size(), second ? 2u : 1u) << text;
                // Each sign form follows the set point, also where P01 is
                // below zero for a set point that is not.
                const std::string form = tenths < 0 ? "A0" : "20";
                ASSERT_EQ(FrameMagnitude(frames[0]), std::llabs(p01)) << text << " " << frames[0];
                ASSERT_EQ(frames[0].substr(4, 2), form) << text;
                if (second) {
                    ASSERT_EQ(FrameMagnitude(frames[1]), std::llabs(p02))
                        << text << " " << frames[1];
                    ASSERT_EQ(frames[1].substr(4, 2), form) << text;
                }
            }
        }
    }
}

} // namespace
} // namespace kelvora
