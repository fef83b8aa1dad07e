// The set-point field's cursor stops blinking once the operator leaves the
// window alone, stays shown, and blinks again at the next input.
#include "window/cursor_blink_timeout.h"
#include "window/support/window_rig.h"

#include <QApplication>
#include <QImage>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <optional>

namespace kelvora::test {
namespace {

int FlashTime() {
    return QGuiApplication::styleHints()->cursorFlashTime();
}

class CursorBlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Create();
        rig.Form.activateWindow();
        rig.Loop.RunFor(1);
        ASSERT_TRUE(rig.Form.Edit1->hasFocus());
        ASSERT_GT(blinking, 0);
    }
    // The loop for `ms` of virtual time with nobody at the window.
    void Idle(std::uint64_t ms) { rig.Loop.RunFor(ms); }

    const int blinking = FlashTime();
    WindowRig rig;
    std::optional<CursorBlinkTimeout> timeout{std::in_place, rig.Loop};
};

TEST_F(CursorBlinkTest, StopsAfterTheIdleTimeWithTheCursorStillShown) {
    rig.Loop.RunUntil([this] { return FlashTime() != blinking; });
    EXPECT_EQ(FlashTime(), 0);
    EXPECT_TRUE(timeout->Stopped());
    // The idle time from the field's focus as the window came up: the
    // start-up's readings and the polling are nobody's input.
    EXPECT_LE(rig.Loop.Now(), CursorBlinkTimeout::IdleMs + 1000);

    // Read-only, the field draws no cursor and looks the same otherwise: the
    // steady field shows its cursor.
    const QImage steady = rig.Form.Edit1->grab().toImage();
    rig.Form.Edit1->setReadOnly(true);
    const QImage withoutCursor = rig.Form.Edit1->grab().toImage();
    rig.Form.Edit1->setReadOnly(false);
    EXPECT_NE(steady, withoutCursor);
}

TEST_F(CursorBlinkTest, BlinksAgainAtTheOperatorsInputAndStopsAgainAfterIt) {
    struct Input {
        const char* Name;
        std::function<void(TForm1&)> Give;
    };
    const Input inputs[] = {
        {"a key in the field", [](TForm1& form) { QTest::keyClick(form.Edit1, Qt::Key_End); }},
        {"a click in the field",
         [](TForm1& form) { QTest::mouseClick(form.Edit1, Qt::LeftButton); }},
        {"the field taking focus",
         [](TForm1& form) {
             form.Button1->setFocus();
             form.Edit1->setFocus();
         }},
        {"a key on the button", [](TForm1& form) { QTest::keyClick(form.Button1, Qt::Key_Tab); }},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.Name);
        Idle(CursorBlinkTimeout::IdleMs + 2000);
        ASSERT_EQ(FlashTime(), 0);
        input.Give(rig.Form);
        EXPECT_EQ(FlashTime(), blinking);
        EXPECT_FALSE(timeout->Stopped());
        // The idle time starts again from each input.
        Idle(CursorBlinkTimeout::IdleMs - 500);
        EXPECT_EQ(FlashTime(), blinking);
        input.Give(rig.Form);
        Idle(CursorBlinkTimeout::IdleMs - 500);
        EXPECT_EQ(FlashTime(), blinking);
        Idle(1000);
        EXPECT_EQ(FlashTime(), 0);
    }
}

TEST_F(CursorBlinkTest, GoneItLeavesTheCursorBlinking) {
    Idle(CursorBlinkTimeout::IdleMs + 2000);
    ASSERT_EQ(FlashTime(), 0);
    timeout.reset();
    EXPECT_EQ(FlashTime(), blinking);
    Idle(CursorBlinkTimeout::IdleMs + 2000);
    EXPECT_EQ(FlashTime(), blinking);
}

TEST_F(CursorBlinkTest, LeavesADesktopWithoutBlinkingAsItIs) {
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    Idle(CursorBlinkTimeout::IdleMs + 2000);
    EXPECT_FALSE(timeout->Stopped());
    QTest::keyClick(rig.Form.Edit1, Qt::Key_End);
    EXPECT_EQ(FlashTime(), 0);
    timeout.reset();
    EXPECT_EQ(FlashTime(), 0);
    QGuiApplication::styleHints()->setCursorFlashTime(blinking);
}

TEST_F(CursorBlinkTest, AFlashTimeTheDesktopSetMeanwhileStays) {
    Idle(CursorBlinkTimeout::IdleMs + 2000);
    ASSERT_EQ(FlashTime(), 0);
    QGuiApplication::styleHints()->setCursorFlashTime(blinking + 200);
    QTest::keyClick(rig.Form.Edit1, Qt::Key_End);
    EXPECT_EQ(FlashTime(), blinking + 200);
    QGuiApplication::styleHints()->setCursorFlashTime(blinking);
}

} // namespace
} // namespace kelvora::test
