/*
 * Checks the window's geometry, texts, fonts, colours and flags against the design. Tests that
 * only build a WindowRig see the form as constructed, at its design width; those that also call
 * Create() see it after start-up, resized for the number of channels found. The Controls table
 * serves both kinds, giving the design rectangle and the left edges expected after resizing.
 */
#include "window/support/window_rig.h"

#include <QScreen>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::WindowRig;

// Finds a control by its object name. A name that matches nothing gives null, and the callers use
// the result without a check, so the table must match the form's object names.
QWidget* Control(TForm1& form, const char* name) {
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

// The window as designed: each control's place and size in client pixels
// in the 413 px design, and its left edge in the one-channel (317 px) and
// two-channel (420 px) windows, where the right-anchored controls keep their
// distance to the right edge.
struct Designed {
    const char* Name;
    QRect Design;
    int LeftIn317;
    int LeftIn420;
    // Displays and the heading that changes its text grow with it, as labels do.
    bool GrowsWithText;
};
// The right-anchored controls shift with the window's width: by 317 - 413 = -96 or 420 - 413 = 7.
// Edit1 at 248 thus lands at 152 or 255, and Button1 at 360 lands at 264 or 367. The others keep
// their left edge.
const Designed Controls[] = {
    {"Label2", {8, 8, 72, 13}, 8, 8, true},
    {"Label1", {8, 32, 94, 37}, 8, 8, true},
    {"Label5", {128, 8, 83, 13}, 128, 128, false},
    {"Label6", {128, 32, 85, 37}, 128, 128, true},
    {"Label3", {248, 8, 100, 13}, 152, 255, false},
    {"Edit1", {248, 32, 105, 41}, 152, 255, false},
    {"Button1", {360, 32, 41, 41}, 264, 367, false},
    {"Label4", {0, 80, 26, 11}, 0, 0, false},
    {"Label7", {368, 80, 34, 11}, 272, 375, false},
};

TEST(WindowLayout, EveryControlSitsWhereDesignedInBothLayouts) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        WindowRig rig(ModuleWith(channels));
        rig.Create();
        EXPECT_EQ(rig.Form.width(), channels == 2 ? 420 : 317);
        EXPECT_EQ(rig.Form.height(), 94);
        for (const Designed& control : Controls) {
            SCOPED_TRACE(control.Name);
            const QRect geometry = Control(rig.Form, control.Name)->geometry();
            EXPECT_EQ(geometry.left(), channels == 2 ? control.LeftIn420 : control.LeftIn317);
            EXPECT_EQ(geometry.top(), control.Design.top());
            EXPECT_EQ(geometry.height(), control.Design.height());
            // Only a minimum is checked for these, since the final width depends on the text shown
            // and on the font the machine supplies.
            if (control.GrowsWithText)
                EXPECT_GE(geometry.width(), control.Design.width());
            else
                EXPECT_EQ(geometry.width(), control.Design.width());
        }
    }
}

TEST(WindowLayout, AnchoredControlsKeepTheirDistanceToTheRightEdge) {
    WindowRig rig(ModuleWith(2));
    rig.Create();
    const int right = rig.Form.width();
    // The distances come from the 413 px design: 413 - 248 = 165, 413 - 360 = 53 and 413 - 368 =
    // 45.
    EXPECT_EQ(right - rig.Form.Label3->x(), 165);
    EXPECT_EQ(right - rig.Form.Edit1->x(), 165);
    EXPECT_EQ(right - rig.Form.Button1->x(), 53);
    EXPECT_EQ(right - rig.Form.Label7->x(), 45);
}

TEST(WindowLayout, ControlsStartWithTheirDesignedSizesAndTexts) {
    // No Create() here: start-up would resize the window and could change texts and visibility.
    WindowRig rig;
    TForm1& form = rig.Form;
    for (const Designed& control : Controls) {
        SCOPED_TRACE(control.Name);
        EXPECT_EQ(Control(form, control.Name)->geometry(), control.Design);
    }
    // The trailing space belongs to the expected text; Label6 below has none.
    EXPECT_EQ(form.Label1->text(), "+++.+ ");
    EXPECT_EQ(form.Label2->text(), "Temperature");
    EXPECT_EQ(form.Label3->text(), "Set Point (Deg C)");
    EXPECT_EQ(form.Label4->text(), "About");
    EXPECT_EQ(form.Label5->text(), "Temperature 2");
    EXPECT_EQ(form.Label6->text(), "+++.+");
    EXPECT_EQ(form.Label7->text(), "Upgrade");
    EXPECT_EQ(form.Edit1->text(), "20.0");
    EXPECT_EQ(form.Button1->text(), "Set");
    // isHidden() rather than !isVisible(): in a window not yet shown no child is visible, while
    // isHidden() is true just for those hidden explicitly.
    EXPECT_TRUE(form.Label5->isHidden());
    EXPECT_TRUE(form.Label6->isHidden());
    EXPECT_FALSE(form.Timer2.Enabled());
}

TEST(WindowLayout, FontsColoursAndTabOrderFollowTheDesign) {
    WindowRig rig;
    TForm1& form = rig.Form;
    struct Row {
        QWidget* control;
        int pixelSize;
        bool bold;
        QFont::StyleHint hint;
    };
    const Row rows[] = {
        {form.Label2, 11, true, QFont::SansSerif},   {form.Label1, 32, false, QFont::SansSerif},
        {form.Label5, 11, true, QFont::SansSerif},   {form.Label6, 32, false, QFont::SansSerif},
        {form.Label3, 11, true, QFont::SansSerif},   {form.Edit1, 32, false, QFont::SansSerif},
        {form.Button1, 11, false, QFont::SansSerif}, {form.Label4, 9, false, QFont::Serif},
        {form.Label7, 9, false, QFont::Serif},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control->objectName().toStdString());
        // pixelSize() is -1 for a font set in points, so this also requires sizes in pixels, which
        // do not vary with the screen's resolution setting.
        EXPECT_EQ(row.control->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(row.control->font().bold(), row.bold);
        // The style hint is compared and not the family, because the family actually used depends
        // on the fonts installed.
        EXPECT_EQ(row.control->font().styleHint(), row.hint);
    }
    EXPECT_EQ(form.Label1->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
    EXPECT_EQ(form.Label6->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
    EXPECT_EQ(form.Edit1->palette().color(QPalette::Text), QColor(0xFF, 0, 0));
    EXPECT_EQ(form.Edit1->nextInFocusChain(), form.Button1);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
}

TEST(WindowLayout, IsAFixedDialogWithOnlyACloseBox) {
    WindowRig rig;
    const Qt::WindowFlags flags = rig.Form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    rig.Create();
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(rig.Form.minimumSize(), rig.Form.maximumSize());
}

TEST(WindowLayout, WidensToTheRightWithoutCentringAgain) {
    WindowRig rig(ModuleWith(2));
    rig.Create();
    // On a screen 1920 px wide the expected x is (1920 - 317) / 2 = 801, rounded down; centring
    // the widened window would give 750 instead.
    const QRect screen = rig.Form.screen()->geometry();
    // Centred for the one-channel width, then widened to the right.
    EXPECT_EQ(rig.Form.x(), (screen.width() - 317) / 2);
    EXPECT_EQ(rig.Form.y(), (screen.height() - 94) / 2);
    EXPECT_EQ(rig.Form.width(), 420);
    EXPECT_EQ(rig.Form.Label2->text(), "Temperature 1");
    EXPECT_TRUE(rig.Form.Label5->isVisible());
    EXPECT_TRUE(rig.Form.Label6->isVisible());
}

} // namespace
} // namespace kelvora
