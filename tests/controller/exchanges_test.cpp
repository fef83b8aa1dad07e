/*
 * Runs whole command and reply exchanges against a simulated module and checks the exact order of
 * purges, writes, waits, polls and reads. A test connects a rig, sets up the module model or a
 * reply filter, runs a controller operation through rig.Do, then compares the call log, the shown
 * text, the stored state and the recorded failures. The expected logs begin with the exchange's
 * own first purge, so nothing from connecting may remain in them. Temperature reads use a fixed
 * wait and fall back to an earlier value, while limit reads poll the queue and report an outcome.
 */
#include "support/controller_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ControllerRig;
using Call = VirtualModule::Call;
using Log = std::vector<std::string>;

ModuleModel::Settings OneChannel() {
    ModuleModel::Settings settings;
    settings.Channels = 1;
    return settings;
}

// Answers the given frame lines with fixed bytes; others as the model would.
VirtualModule::ReplyFilter Replies(std::map<std::string, std::string> replies) {
    // The map moves into the closure because the filter outlives this function. Keys must equal
    // the whole frame line without its carriage return, so *X01 and #X01 need separate entries.
    return [replies = std::move(replies)](const std::string& line, std::string reply) {
        const auto it = replies.find(line);
        return it == replies.end() ? reply : it->second;
    };
}

TEST(ProbeSecondChannel, SwitchesLayoutOnlyWhenChannelTwoAnswers) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        ModuleModel::Settings settings;
        settings.Channels = channels;
        ControllerRig rig(settings);
        rig.Connect();
        rig.Do(rig.Ctl.ProbeSecondChannel());
        // The log is the same for one and two channels: the decision rests on the queue count
        // after the wait of 350, and the reply itself is purged, not read.
        EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write #X01<CR>", "wait 350", "queue",
                                "purge TX", "purge RX"}));
        EXPECT_EQ(rig.Ctl.State.DualChannel, channels == 2 ? 1 : 0);
        EXPECT_EQ(rig.View.TwoChannelSwitches, channels == 2 ? 1 : 0);
    }
}

TEST(ReadTemperatures, ReadsChannelOneThenChannelTwoInsideOnePurgedExchange) {
    ControllerRig rig;
    rig.Connect();
    // Set directly rather than through the probe, so the expected log holds this exchange alone.
    rig.Ctl.State.DualChannel = 1;
    rig.Module.Model.Channels[0].Temperature = 25.3;
    rig.Module.Model.Channels[1].Temperature = -4.5;
    EXPECT_DOUBLE_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 25.3);
    // The returned value is channel one's. The purge RX between the two channels keeps leftovers
    // of the first reply out of the second.
    EXPECT_EQ(rig.Log,
              (Log{"purge TX", "purge RX", "write *X01<CR>", "wait 200", "read 9", "purge RX",
                   "write #X01<CR>", "wait 200", "read 9", "purge TX", "purge RX"}));
    EXPECT_EQ(rig.View.Channel1, Log{"25.3\u00B0C"});
    EXPECT_EQ(rig.View.Channel2, Log{"-4.5\u00B0C"});
}

TEST(ReadTemperatures, ShowsTheUsersDecimalSymbol) {
    ControllerRig rig(OneChannel());
    rig.Connect();
    rig.View.Symbol = ",";
    rig.Module.Model.Channels[0].Temperature = 25.3;
    rig.Do(rig.Ctl.ReadTemperatures());
    EXPECT_EQ(rig.View.Channel1, Log{"25,3\u00B0C"});
}

TEST(ReadTemperatures, ReadsSixCharacterNegativesOnBothChannels) {
    ControllerRig rig;
    rig.Connect();
    rig.Ctl.State.DualChannel = 1;
    // The six characters after X01 already fill the nine-byte read, so the carriage return stays
    // queued. Without the purge between the channels it would become the first byte of channel
    // two's reply.
    rig.Module.Filter = Replies({{"*X01", "X01-012.5\r"}, {"#X01", "X01-012.5\r"}});
    EXPECT_DOUBLE_EQ(rig.Do(rig.Ctl.ReadTemperatures()), -12.5);
    EXPECT_EQ(rig.View.Channel1, Log{"-12.5\u00B0C"});
    EXPECT_EQ(rig.View.Channel2, Log{"-12.5\u00B0C"});
}

TEST(ReadTemperatures, WithNoAnswerAtStartShowsTheSilentReading) {
    ControllerRig rig(OneChannel());
    rig.Connect();
    rig.Module.Model.Channels[0].Silent = true;
    // The fallback works from this stored text, so its number reaches both the return value and
    // the display.
    rig.Ctl.State.LastReadingText = "-100.0";
    EXPECT_EQ(rig.Do(rig.Ctl.ReadTemperatures()), -100.0);
    EXPECT_EQ(rig.View.Channel1, Log{"-100.0\u00B0C"});
}

TEST(ReadTemperatures, OpenSensorShowsOpenAndStaysOpenWhenTheReplyStops) {
    ControllerRig rig(OneChannel());
    rig.Connect();
    // The first read stores a text starting with a question mark. The silent second read falls
    // back to that text, so it must give 999.0 and OPEN again.
    rig.Module.Model.Channels[0].SensorOpen = true;
    EXPECT_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 999.0);
    EXPECT_EQ(rig.Ctl.State.LastReadingText.front(), '?');
    rig.Module.Model.Channels[0].Silent = true;
    EXPECT_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 999.0); // the stored "?" text is not 0.0
    EXPECT_EQ(rig.View.Channel1, (Log{"OPEN", "OPEN"}));
}

TEST(ReadTemperatures, OpenSensorCountsWithoutX) {
    ControllerRig rig(OneChannel());
    rig.Connect();
    rig.Ctl.State.LastReadingText = "021.0";
    // The question marks give 999.0 even without the leading X, but the stored text is left at
    // 021.0, so the last real reading survives.
    rig.Module.Filter = Replies({{"*X01", "Q01?????\r"}});
    EXPECT_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 999.0);
    EXPECT_EQ(rig.Ctl.State.LastReadingText, "021.0");
}

TEST(ReadTemperatures, APartialOrMalformedReplyFallsBackToTheChannelsOwnLastValue) {
    // Careless parsing would turn these replies into numbers other than 21.0, such as 2 from the
    // partial one or 33.3 once the stray x is dropped, so a wrongly accepted reply shows up in the
    // comparison below.
    const std::pair<const char*, std::string> cases[] = {
        {"partial", "X0102"},           {"no X", "Y01033.3\r"}, {"not a number", "X0133x.3\r"},
        {"glued digits", "X01 3.3x\r"}, {"silent", ""},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        ControllerRig rig(OneChannel());
        rig.Connect();
        rig.Module.Model.Channels[0].Temperature = 21.0;
        // A good read first leaves 021.0 as the stored text, which the filtered read then falls
        // back on. The text keeps the module's leading zero, while the display drops it.
        rig.Do(rig.Ctl.ReadTemperatures());
        rig.Module.Filter = Replies({{"*X01", reply}});
        EXPECT_DOUBLE_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 21.0);
        EXPECT_EQ(rig.View.Channel1.back(), "21.0\u00B0C");
        EXPECT_EQ(rig.Ctl.State.LastReadingText, "021.0");
    }
}

TEST(ReadTemperatures, ASilentChannelNeverShowsTheOtherChannelsValue) {
    ControllerRig rig;
    rig.Connect();
    rig.Ctl.State.DualChannel = 1;
    rig.Module.Model.Channels[0].Temperature = 20.0;
    rig.Module.Model.Channels[1].Temperature = 30.0;
    rig.Do(rig.Ctl.ReadTemperatures());
    // Channel two moves to 31.0 while channel one falls silent. A fallback value shared by both
    // channels would show 30.0 here in place of 20.0.
    rig.Module.Model.Channels[0].Silent = true;
    rig.Module.Model.Channels[1].Temperature = 31.0;
    EXPECT_DOUBLE_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 20.0);
    EXPECT_EQ(rig.View.Channel1, (Log{"20.0\u00B0C", "20.0\u00B0C"}));
    EXPECT_EQ(rig.View.Channel2, (Log{"30.0\u00B0C", "31.0\u00B0C"}));
}

TEST(ReadTemperatures, AFailedReadIsReportedAndFallsBack) {
    ControllerRig rig(OneChannel());
    rig.Connect();
    rig.Ctl.State.LastReadingText = "019.5";
    // A failed read takes the same fallback as a missing reply, 019.5 giving 19.5, but also leaves
    // a failure text.
    rig.Module.FailCall(Call::Read, FT_IO_ERROR, 1);
    EXPECT_DOUBLE_EQ(rig.Do(rig.Ctl.ReadTemperatures()), 19.5);
    EXPECT_EQ(rig.Failures, Log{"FT_Read - General IO Error..."});
}

TEST(ReadLimits, PollTheQueueUntilNineBytesThenReadAndPurge) {
    ControllerRig rig;
    rig.Connect();
    rig.Module.Model.Config.LowerLimitTenths = -2000;
    const LimitReply lower = rig.Do(rig.Ctl.ReadLowerLimit());
    EXPECT_EQ(lower.Result, LimitReply::Outcome::Read);
    EXPECT_EQ(lower.Tenths, -2000);
    // A round polls first and waits afterwards, so the round that finds the nine bytes still waits
    // 25 before the read.
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *R01<CR>", "queue", "wait 25", "queue",
                            "wait 25", "read 9", "purge TX", "purge RX"}));

    // Cleared so that index 2 below is the write that follows this exchange's own two purges.
    rig.Log.clear();
    rig.Module.Model.Config.UpperLimitTenths = 1200;
    EXPECT_EQ(rig.Do(rig.Ctl.ReadUpperLimit()).Tenths, 1200);
    EXPECT_EQ(rig.Log.at(2), "write *R02<CR>");
}

TEST(ReadLimits, TheUpperLimitIgnoresTheSignFlag) {
    ControllerRig rig;
    rig.Connect();
    // 07D0 is hex for 2000. The A0 before it is the form that negative set points are sent with,
    // yet the upper limit must not come out as -2000.
    rig.Module.Filter = Replies({{"*R02", "R02A007D0\r"}});
    EXPECT_EQ(rig.Do(rig.Ctl.ReadUpperLimit()).Tenths, 2000);
}

TEST(ReadLimits, GiveUpAfterTwoSecondsWithoutAReply) {
    ControllerRig rig;
    rig.Connect();
    rig.Module.Filter = Replies({{"*R01", "R01A0"}}); // five bytes, never nine
    const std::uint32_t start = rig.Clock.GetTickCount();
    EXPECT_EQ(rig.Do(rig.Ctl.ReadLowerLimit()).Result, LimitReply::Outcome::NoReply);
    EXPECT_EQ(rig.Clock.GetTickCount() - start, 2000u);
    // 80 waits of 25 make up the 2000 ticks. The five bytes that did arrive are not read; the
    // closing purges drop them.
    EXPECT_EQ(std::count(rig.Log.begin(), rig.Log.end(), "wait 25"), 80);
    EXPECT_EQ(std::count(rig.Log.begin(), rig.Log.end(), "read 9"), 0);
    EXPECT_EQ(Log(rig.Log.end() - 2, rig.Log.end()), (Log{"purge TX", "purge RX"}));
}

TEST(ReadLimits, AFailingPollEndsTheWait) {
    ControllerRig rig;
    rig.Connect();
    rig.Module.FailCall(Call::GetQueueStatus, FT_IO_ERROR);
    // The outcome is the same as after a timeout, so a caller has to look at the recorded failure
    // to tell the two apart.
    EXPECT_EQ(rig.Do(rig.Ctl.ReadLowerLimit()).Result, LimitReply::Outcome::NoReply);
    EXPECT_EQ(rig.Failures, Log{"FT_GetQueueStatus - General IO Error..."});
}

TEST(ReadLimits, AMalformedFieldLeavesAtOnceWithItsErrorText) {
    ControllerRig rig;
    rig.Connect();
    // The four characters after A0 are the hex field, here -7D0. The minus sign makes it malformed
    // instead of negative.
    rig.Module.Filter = Replies({{"*R01", "R01A0-7D0\r"}});
    const LimitReply reply = rig.Do(rig.Ctl.ReadLowerLimit());
    EXPECT_EQ(reply.Result, LimitReply::Outcome::BadHex);
    EXPECT_EQ(reply.Error, "'$-7D0' is not a valid integer value");
    EXPECT_EQ(rig.Log.back(), "read 9"); // no final purge
}

TEST(SendCloseDown, TellsBothChannelsEvenWithOne) {
    ControllerRig rig(OneChannel());
    rig.Connect();
    rig.Do(rig.Ctl.SendCloseDown());
    // Fixed waits follow the two writes, with no poll or read, so an absent second channel cannot
    // hold up the exchange beyond its own 100.
    EXPECT_EQ(rig.Log, (Log{"purge TX", "purge RX", "write *Z02<CR>", "wait 100", "write #Z02<CR>",
                            "wait 100", "purge TX", "purge RX"}));
    EXPECT_TRUE(rig.Module.Model.Channels[0].ClosedDown);
}

TEST(SendCloseDown, DoesNothingInDemoMode) {
    // The second argument lists the USB devices. With none to open the controller is in demo mode,
    // where the exchange must neither touch the port nor record a failure.
    ControllerRig rig({}, {});
    rig.Connect();
    rig.Do(rig.Ctl.SendCloseDown());
    EXPECT_TRUE(rig.Log.empty());
    EXPECT_TRUE(rig.Failures.empty());
}

} // namespace
} // namespace kelvora
