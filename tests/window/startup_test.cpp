/*
 * Starts the window against a virtual module that is healthy, silent, garbled or absent, and
 * checks the frames sent, the display, the boxes and whether Set and polling end up on. Create()
 * opens the module, probes for a second channel, takes readings, asks for both limits with R01 and
 * R02, sends the first set point and leaves the polling timer running. A failed open, reading or
 * limit ends that path early, while an unusable field costs no more than the set-point frames.
 * Settings and faults therefore have to be in place before Create(). Frames with '*' go to the
 * first channel, those with '#' to the second.
 */
#include "window/support/window_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::ShownBox;
using test::WindowRig;
using Lines = std::vector<std::string>;

// Builds a filter that swaps the reply to one exact frame and passes the others through. It owns
// both strings, so it may outlive the caller's arguments. Empty bytes stand for a frame that gets
// no answer.
VirtualModule::ReplyFilter Reply(std::string line, std::string bytes) {
    return [line = std::move(line), bytes = std::move(bytes)](const std::string& received,
                                                              std::string reply) {
        return received == line ? bytes : reply;
    };
}

// The notice once, "+++.+" in the display and the field, Set and polling off.
void ExpectNotResponding(const WindowRig& rig) {
    EXPECT_EQ(rig.Boxes.Shown, (std::vector<ShownBox>{{BoxKind::Information,
                                                       "USB OK; Temp controller not responding"}}));
    EXPECT_EQ(rig.Label1(), "+++.+");
    EXPECT_EQ(rig.Field(), "+++.+");
    // With no known controller there is nothing to set or to poll, so both stay off until the
    // program is started anew.
    EXPECT_FALSE(rig.Form.Button1->isEnabled());
    EXPECT_FALSE(rig.Form.Timer2.Enabled());
}

TEST(StartUp, TwoChannelsReadLimitsAndSendTheFirstSetPointToBoth) {
    WindowRig rig(ModuleWith(2));
    rig.Create();
    // The first #X01 is the probe, the next two lines are the readings. The limits are asked of
    // the first channel alone, and the set point goes to both: 00C8 is 200 tenths, 20.0, and 00B4
    // is 180.
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01", "#X01", "*R01", "*R02", "*P012000C8",
                                  "#P012000C8", "*P022000B4", "#P022000B4"}));
    EXPECT_EQ(rig.Form.windowTitle(), "Kelvora    Heat/Cool Module.");
    EXPECT_EQ(rig.Label1(), "21.5\u00B0C");
    EXPECT_EQ(rig.Label6(), "21.5\u00B0C");
    ASSERT_TRUE(rig.Run.Snapshot().Limits);
    EXPECT_EQ(rig.Run.Snapshot().Limits->MinimumTenths, -200);
    EXPECT_EQ(rig.Run.Snapshot().Limits->MaximumTenths, 1000);
    EXPECT_EQ(rig.Run.ModuleState().SecondSetPointEnabled, 1);
    EXPECT_TRUE(rig.Form.Timer2.Enabled());
    EXPECT_TRUE(rig.Form.Button1->isEnabled());
    EXPECT_TRUE(rig.Form.isVisible());
    EXPECT_TRUE(rig.Boxes.Shown.empty());
    // The probe, two readings, three 250 ms pauses: the steps keep their waits.
    const std::vector<std::uint32_t> opening(rig.Loop.Waits.begin(), rig.Loop.Waits.begin() + 4);
    EXPECT_EQ(opening, (std::vector<std::uint32_t>{350, 200, 200, 250}));
    // Counted over the whole start-up, since just the first of these pauses falls within the four
    // waits compared above.
    EXPECT_EQ(std::count(rig.Loop.Waits.begin(), rig.Loop.Waits.end(), 250u), 3);
}

TEST(StartUp, OneChannelHeaterWithoutLowerLimitSendsOnlyTheFirstParameter) {
    auto settings = ModuleWith(1, false);
    // -1999 tenths is taken as no lower limit: the minimum becomes 0, the second parameter is
    // switched off and no *P02 frame follows. The heater's *P01 carries 0096, 150 tenths, where
    // the heat-and-cool module above gets 00C8.
    settings.LowerLimitTenths = -1999;
    WindowRig rig(settings, {{"Heater", "S9040401"}});
    rig.Create();
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01", "*R01", "*R02", "*P01200096"}));
    EXPECT_EQ(rig.Form.windowTitle(), "Kelvora    Heater");
    EXPECT_EQ(rig.Form.width(), 317);
    EXPECT_EQ(rig.Form.Label2->text(), "Temperature");
    EXPECT_TRUE(rig.Form.Label6->isHidden());
    EXPECT_EQ(rig.Run.ModuleState().SecondSetPointEnabled, 0);
    ASSERT_TRUE(rig.Run.Snapshot().Limits);
    EXPECT_EQ(rig.Run.Snapshot().Limits->MinimumTenths, 0);
}

TEST(StartUp, ALowerLimitJustAboveTheThresholdEnablesTheSecondParameter) {
    auto settings = ModuleWith(1);
    // One tenth above the value that means no limit. It is kept as a real minimum of -199.8, and
    // the second parameter comes on.
    settings.LowerLimitTenths = -1998;
    WindowRig rig(settings);
    rig.Create();
    EXPECT_EQ(rig.Run.ModuleState().SecondSetPointEnabled, 1);
    ASSERT_TRUE(rig.Run.Snapshot().Limits);
    EXPECT_EQ(rig.Run.Snapshot().Limits->MinimumTenths, -1998);
}

TEST(StartUp, PollsEveryTwoSeconds) {
    WindowRig rig(ModuleWith(2));
    rig.Create();
    // The start-up reads with *X01 too, and those frames would be counted as ticks.
    rig.Module.ClearFrames();
    // Changed after the start-up, so the 30.2 in the display can have come from a poll alone.
    rig.Module.Model.Channels[0].Temperature = 30.2;
    rig.Loop.RunFor(10'000);
    rig.Settle(); // the exchange the last tick began
    std::vector<std::uint32_t> ticks;
    for (const auto& frame : rig.Module.Frames())
        if (frame.Line == "*X01")
            ticks.push_back(frame.Tick);
    // 10,000 ms at one tick every 2000 ms makes 5. The equal gaps below show that the time an
    // exchange takes is not added to the period.
    ASSERT_EQ(ticks.size(), 5u);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 2000u);
    EXPECT_EQ(rig.Lines().size(), 10u); // each tick reads both channels
    EXPECT_EQ(rig.Label1(), "30.2\u00B0C");
}

TEST(StartUp, AControllerThatDoesNotAnswerIsReportedAndSetIsDisabled) {
    auto settings = ModuleWith(1);
    WindowRig rig(settings);
    rig.Module.Model.Channels[0].Silent = true;
    rig.Create();
    // The probe and one unanswered reading, then no question about limits and no set point.
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01"}));
    ExpectNotResponding(rig);
    rig.Loop.RunFor(10'000);
    EXPECT_EQ(rig.Lines().size(), 2u); // no polling
    rig.Form.close();
    rig.Settle();
    // Skips the two start-up frames. The close-down goes to both channels, although this module
    // has one and never answered.
    EXPECT_EQ(rig.Lines(2), (Lines{"*Z02", "#Z02"}));
}

// The module answers, but with no temperature. That must not be mistaken for silence, so the
// start-up runs to its last frame, the second set-point parameter.
TEST(StartUp, AnOpenSensorIsNotASilentController) {
    WindowRig rig(ModuleWith(1));
    rig.Module.Model.Channels[0].SensorOpen = true;
    rig.Create();
    EXPECT_EQ(rig.Label1(), "OPEN");
    EXPECT_TRUE(rig.Form.Timer2.Enabled());
    EXPECT_EQ(rig.Lines().back(), "*P022000B4");
}

TEST(StartUp, WithoutAModuleRunsInDemoMode) {
    // The empty list leaves no device to open. The module is set up for two channels, yet the
    // window keeps the width of 317 used for one, as the second is never found.
    WindowRig rig(ModuleWith(2), {});
    rig.Create();
    EXPECT_EQ(rig.Boxes.Shown,
              (std::vector<ShownBox>{
                  {BoxKind::Error, "Open_USB_Device_By_Serial_Number - Device Not Found...."},
                  {BoxKind::Plain,
                   "Temperature Controller Module not found. Check USB connection and restart"}}));
    EXPECT_EQ(rig.Form.windowTitle(), "Kelvora    DEMO MODE");
    EXPECT_FALSE(rig.Form.Button1->isEnabled());
    EXPECT_FALSE(rig.Form.Timer2.Enabled());
    EXPECT_TRUE(rig.Form.isVisible());
    EXPECT_EQ(rig.Form.width(), 317);

    rig.Boxes.Shown.clear();
    rig.Form.Label4Click();
    ASSERT_EQ(rig.Boxes.Shown.size(), 1u);
    EXPECT_EQ(rig.Boxes.Shown[0].Kind, BoxKind::Information);
    // rfind from position 0 can match at the very start and nowhere else, so this checks how the
    // text begins.
    EXPECT_EQ(rig.Boxes.Shown[0].Text.rfind("      Version 1.7.0 \n\n", 0), 0u);
    EXPECT_NE(rig.Boxes.Shown[0].Text.find("2018 Kelvora"), std::string::npos);

    rig.Boxes.Shown.clear();
    rig.Form.close(); // the close-down does nothing without a module
    rig.Settle();
    EXPECT_TRUE(rig.Boxes.Shown.empty());
    EXPECT_TRUE(rig.Module.Frames().empty());
}

TEST(StartUp, AMalformedLimitStopsTheStartUpAndKeepsSetOff) {
    WindowRig rig(ModuleWith(1));
    // The blank among the hex digits makes the limit unreadable. The box quotes the digits with a
    // $ before them, and the start-up stops there: *R02 is not sent. The temperature was read
    // earlier and stays in the display.
    rig.Module.Filter = Reply("*R01", "R01A0 7D0\r");
    rig.Create();
    EXPECT_EQ(rig.Boxes.Shown, (std::vector<ShownBox>{
                                   {BoxKind::Exception, "'$ 7D0' is not a valid integer value."}}));
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01", "*R01"}));
    EXPECT_FALSE(rig.Form.Button1->isEnabled()); // no set point while a limit is unknown
    EXPECT_FALSE(rig.Form.Timer2.Enabled());
    EXPECT_TRUE(rig.Form.isVisible());
    EXPECT_EQ(rig.Label1(), "21.5\u00B0C");
}

TEST(StartUp, ALimitThatNeverComesIsAControllerThatDoesNotRespond) {
    WindowRig rig(ModuleWith(1));
    // No answer at all, unlike the malformed one above, counts as a controller that is not there.
    // The reading already shown is replaced by "+++.+".
    rig.Module.Filter = Reply("*R02", "");
    rig.Create();
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01", "*R01", "*R02"}));
    ExpectNotResponding(rig);
}

// Going by the waits checked in the two-channel test, the probe and one reading take 350 + 200 =
// 550 ms, so a text typed at 560 ms comes after them and before the field is used. 7000 is a
// number, but more than a frame carries, and is refused rather than clamped.
TEST(StartUp, AFieldThatIsNoSetPointSendsNoFirstSetPoint) {
    const struct {
        const char* Field;
        const char* Box;
    } rows[] = {
        {"abc", "'abc' is not a valid set point"},
        {"7000", "'7000' is out of range: a set point is from -6553.5 to 6553.5 \u00B0C"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Field);
        WindowRig rig(ModuleWith(1));
        // The operator types into the field during the start-up's pauses.
        rig.Loop.At(560, [&] { rig.Form.Edit1->setText(QString::fromLatin1(row.Field)); });
        rig.Create();
        EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01", "*R01", "*R02"}));
        EXPECT_EQ(rig.Boxes.Shown, (std::vector<ShownBox>{{BoxKind::Information, row.Box}}));
        // Both limits are known by now, so Set and polling come on and the operator can correct
        // the field.
        EXPECT_TRUE(rig.Form.Timer2.Enabled());
        EXPECT_TRUE(rig.Form.Button1->isEnabled());
    }
}

} // namespace
} // namespace kelvora
