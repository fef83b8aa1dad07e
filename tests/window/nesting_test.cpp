/*
 * Tests what happens when a tick, a Set or a close arrives while the program is waiting in a box,
 * a pause or an exchange. Each test plans its interruption with rig.Loop.At, as a delay from that
 * moment, and then starts or runs the operation that it is to hit. The order of the lines sent to
 * the module shows whether the interruption was skipped, put off or carried out.
 */
#include "window/support/window_rig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::ShownBox;
using test::WindowRig;
using Lines = std::vector<std::string>;
using Call = VirtualModule::Call;

// Started up with one channel; polling ticks come every 2000 ms from then.
struct NestingFixture : test::StartedWindowTest {
    NestingFixture() : StartedWindowTest(ModuleWith(1)) {}
};

TEST_F(NestingFixture, ATickDuringABoxIsSkippedSoBoxesNeverPileUp) {
    rig.Module.FailCall(Call::Read, FT_IO_ERROR);
    int open = 0, deepest = 0;
    // A box stays up for 7000 ms, so at least three ticks of 2000 ms fall due under it. If one of
    // them started a reading, that would fail too and open a second box.
    rig.Boxes.OnHeld = [&](const ShownBox&, std::function<void()> dismiss) {
        deepest = std::max(deepest, ++open);
        // The operator takes a while to press OK.
        rig.Loop.At(7000, [&open, dismiss = std::move(dismiss)] {
            --open;
            dismiss();
        });
    };
    rig.Loop.RunFor(30'000);
    EXPECT_EQ(deepest, 1);
    ASSERT_FALSE(rig.Boxes.Shown.empty());
    // One reading, one box: ticks under a box start no reading of their own.
    const Lines sent = Sent();
    // Every read fails, so the number of readings begun must equal the number of boxes shown.
    const auto reads = std::count(sent.begin(), sent.end(), "*X01");
    EXPECT_EQ(static_cast<std::size_t>(reads), rig.Boxes.Shown.size());
    for (const ShownBox& box : rig.Boxes.Shown)
        EXPECT_EQ(box, (ShownBox{BoxKind::Error, "FT_Read - General IO Error..."}));
}

TEST_F(NestingFixture, BoxesThatAskNothingOfTheRunDoNotHoldPolling) {
    const std::function<void()> openers[] = {
        [&] { rig.Form.Label4Click(); },
        [&] {
            rig.Form.Edit1->setText("abc");
            rig.Form.Button1->click();
            rig.Settle();
        },
    };
    for (const auto& open : openers) {
        rig.Boxes.Shown.clear();
        rig.Boxes.Posted.clear();
        // Moves the start of what Sent() returns, so that the second opener does not count the
        // first one's five readings.
        mark = rig.Module.Frames().size();
        open();
        ASSERT_EQ(rig.Boxes.Posted.size(), 1u); // still up: nobody pressed OK
        rig.Loop.RunFor(10'000);
        // 10,000 ms hold five ticks of 2000 ms, each sending one reading.
        EXPECT_EQ(Sent(), Lines(5, "*X01"));
    }
}

TEST_F(NestingFixture, TheFieldCannotBeEditedDuringTheSetPause) {
    rig.Form.Edit1->setText("12.5");
    bool readOnly = false;
    // Planned before the click, because the Set's pause starts from there.
    rig.Loop.At(1000, [&] {
        readOnly = rig.Form.Edit1->isReadOnly();
        QTest::keyClicks(rig.Form.Edit1, "9"); // the operator types on
    });
    rig.Form.Button1->click();
    rig.Settle();
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(rig.Field(), "12.5");
    // The set point goes out in tenths as hexadecimal: 12.5 is 125, or 7D, so the typed 9 had no
    // part in it.
    EXPECT_EQ(Sent().front(), "*P0120007D");
    EXPECT_FALSE(rig.Form.Edit1->isReadOnly());
}

TEST_F(NestingFixture, ASetAskedForDuringAReadRunsWhenTheReadEnds) {
    rig.Form.Edit1->setText("12.34");
    rig.Loop.At(2100, [&] { rig.Form.Button1->click(); }); // inside the tick's 200 ms wait
    rig.Loop.RunFor(2500);
    rig.Settle();
    // The tick's reading stays whole and the Set follows it. 12.34 is cut to 12.3, so the lines
    // end in 7B (123) and, for the lower limit 2.0 below, 67 (103).
    EXPECT_EQ(Sent(), (Lines{"*X01", "*P0120007B", "*P02200067", "*X01"}));
    EXPECT_EQ(rig.Field(), "12.3");
}

TEST_F(NestingFixture, ACloseDuringTheSetPauseWaitsForTheSetToFinish) {
    rig.Form.Edit1->setText("22");
    rig.Loop.At(500, [&] { rig.Form.Button1->click(); });
    // Falls 1000 ms after the click, inside the Set's pause. Both limits and a reading must still
    // go out before the closing lines.
    rig.Loop.At(1500, [&] { rig.Form.close(); });
    rig.Loop.RunFor(6000);
    EXPECT_EQ(Sent(), (Lines{"*P012000DC", "*P022000C8", "*X01", "*Z02", "#Z02"}));
    EXPECT_TRUE(rig.Form.Closed());
    EXPECT_FALSE(rig.Form.isVisible());
}

TEST_F(NestingFixture, ACloseDuringAReadTakesEffectRightAfterIt) {
    // The tick starts at 2000 ms and waits 200 ms, so 2050 is in the middle of its reading.
    rig.Loop.At(2050, [&] { rig.Form.close(); });
    rig.Loop.RunFor(3000);
    EXPECT_EQ(Sent(), (Lines{"*X01", "*Z02", "#Z02"}));
    rig.Loop.RunFor(10'000);
    EXPECT_EQ(Sent().size(), 3u); // nothing after the close-down
}

TEST(NestingDuringStartUp, ACloseDuringAnExchangeStopsTheStartUpAfterIt) {
    WindowRig rig(ModuleWith(1));
    // Must be planned before Create(), which runs the start-up, waits included, before it returns.
    rig.Loop.At(100, [&] { rig.Form.close(); }); // during the probe's wait
    rig.Create();
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*Z02", "#Z02"}));
    EXPECT_TRUE(rig.Form.Closed());
    EXPECT_FALSE(rig.Form.Timer2.Enabled());
}

TEST(NestingDuringStartUp, ACloseBetweenStepsSendsTheCloseDownAndNothingElse) {
    WindowRig rig(ModuleWith(1));
    rig.Loop.At(600, [&] { rig.Form.close(); }); // in the pause before the lower limit
    rig.Create();
    // The reading went out before the close, but no line with a limit may follow it.
    EXPECT_EQ(rig.Lines(), (Lines{"#X01", "*X01", "*Z02", "#Z02"}));
    EXPECT_FALSE(rig.Form.Timer2.Enabled());
}

} // namespace
} // namespace kelvora
