// The window while its module is unplugged and when it comes back.
#include "window/support/window_rig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::ShownBox;
using Lines = std::vector<std::string>;

const QColor Green(0x00, 0x80, 0x00);

// Reads the WindowText role, which a QLabel draws its text with, so the tests see the colour
// without rendering the window.
QColor TextColour(const QLabel* display) {
    return display->palette().color(QPalette::WindowText);
}

// Two channels, started up, then unplugged and noticed at the next poll.
struct Unplugged : test::StartedWindowTest {
    Unplugged() : StartedWindowTest(ModuleWith(2)) {}
    void SetUp() override {
        StartedWindowTest::SetUp();
        // This Set leaves a set point of 30.0, which differs from the start-up's 20.0 and lies
        // above the lower limit range used in the return test.
        rig.Form.Edit1->setText("30");
        rig.Form.Button1->click();
        rig.Settle();
        rig.Boxes.Shown.clear();
        rig.Module.Unplug();
        // Polling runs every 2000 ms, so 2500 ms are sure to include a poll that finds the module
        // gone. The box it causes stays in Shown for the tests.
        rig.Loop.RunFor(2500);
    }
};

TEST_F(Unplugged, OneBoxThatWaitsForNobodyAndAWindowThatSaysSo) {
    int held = 0;
    // A box lands here only if someone waits for its dismissal. The box for the loss is already up
    // by now, and its entry in Posted below shows that nobody waits for it.
    rig.Boxes.OnHeld = [&](const ShownBox&, std::function<void()> dismiss) {
        ++held;
        dismiss();
    };
    rig.Loop.RunFor(60'000);
    EXPECT_EQ(rig.Boxes.Shown,
              (std::vector<ShownBox>{{BoxKind::Error, "FT_Purge TX - Device Not Found...."}}));
    EXPECT_EQ(held, 0);
    EXPECT_EQ(rig.Boxes.Posted.size(), 1u);
    EXPECT_EQ(rig.Form.windowTitle(),
              "Kelvora    Heat/Cool Module. - disconnected, waiting for the module");
    EXPECT_FALSE(rig.Form.Button1->isEnabled());
    for (const QLabel* display : {rig.Form.Label1, rig.Form.Label6}) {
        EXPECT_NE(TextColour(display), Green);
        EXPECT_FALSE(display->toolTip().isEmpty());
    }
    // Enter does nothing either.
    const std::size_t frames = rig.Module.Frames().size();
    // The key press reaches the field and not the disabled button, so this path needs its own
    // check.
    QTest::keyClick(rig.Form.Edit1, Qt::Key_Return);
    rig.Settle();
    rig.Loop.RunFor(5000);
    EXPECT_EQ(rig.Module.Frames().size(), frames);
}

TEST_F(Unplugged, TheReturnTakesTheBoxDownAndTheWindowBackToWork) {
    // The module that returns differs from the one that left: one channel instead of two, and an
    // upper limit of 25.0. The earlier 30.0 has to be clamped again, and the second display has to
    // go.
    auto settings = ModuleWith(1);
    settings.UpperLimitTenths = 250;
    rig.Module.Model = ModuleModel(settings);
    rig.Module.Plug();
    // The watch reports the change by hand here, so the model must be swapped and plugged in
    // first.
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_TRUE(rig.Boxes.Posted.empty());
    EXPECT_EQ(rig.Form.windowTitle(), "Kelvora    Heat/Cool Module.");
    EXPECT_TRUE(rig.Form.Button1->isEnabled());
    EXPECT_EQ(TextColour(rig.Form.Label1), Green);
    EXPECT_TRUE(rig.Form.Label1->toolTip().isEmpty());
    // One channel now, and the set point as it went out within the new limits.
    EXPECT_TRUE(rig.Form.Label6->isHidden());
    EXPECT_TRUE(rig.Form.Label5->isHidden());
    EXPECT_EQ(rig.Form.Label2->text(), "Temperature");
    EXPECT_EQ(rig.Form.width(), 317);
    EXPECT_EQ(rig.Field(), "25.0");
}

TEST_F(Unplugged, ClosingExitsAtOnceWithoutABox) {
    const std::size_t frames = rig.Module.Frames().size();
    const std::uint64_t now = rig.Loop.Now();
    rig.Form.close();
    rig.Settle();
    EXPECT_TRUE(rig.Form.Closed());
    EXPECT_FALSE(rig.Form.isVisible());
    // With a module connected, closing sends frames and waits for them; here neither the clock nor
    // the frame count may move. The single box is the one from the loss.
    EXPECT_EQ(rig.Loop.Now(), now);
    EXPECT_EQ(rig.Module.Frames().size(), frames);
    EXPECT_EQ(rig.Boxes.Shown.size(), 1u);
}

TEST(ComingBackSilent, TheNoticeDoesNotWaitAndGoesWhenTheModuleAnswers) {
    test::WindowRig rig(ModuleWith(1));
    rig.Create();
    rig.Module.Unplug();
    rig.Loop.RunFor(2500);
    // Set while the module is away, so that it comes back on USB but leaves the reading
    // unanswered.
    rig.Module.Model.Channels[0].Silent = true;
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_EQ(rig.Boxes.Shown.back(),
              (ShownBox{BoxKind::Information, "USB OK; Temp controller not responding"}));
    EXPECT_EQ(rig.Boxes.Posted.size(), 1u); // the not-responding notice replaced the loss's box
    EXPECT_EQ(rig.Label1(), "+++.+");
    EXPECT_FALSE(rig.Form.Button1->isEnabled());

    // The silent module is not being polled, so a fresh unplug and return is what makes the run
    // try again, this time with an answering channel.
    rig.Module.Unplug();
    rig.Module.Model.Channels[0].Silent = false;
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    EXPECT_TRUE(rig.Boxes.Posted.empty());
    // The set point cannot have been read from the field, whose "+++.+" is no number, so it has to
    // be remembered elsewhere.
    EXPECT_TRUE(rig.Form.Button1->isEnabled());
    // The field showed "+++.+"; it shows the set point sent again.
    EXPECT_EQ(rig.Field(), "20.0");
}

} // namespace
} // namespace kelvora
