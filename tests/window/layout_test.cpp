#include "window/control_layout.h"
#include "window/support/window_rig.h"

#include <QScreen>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::WindowRig;

QWidget* Control(TForm1& form, const char* name) {
    return form.findChild<QWidget*>(QString::fromLatin1(name));
}

// Displays and the heading that changes its text grow with it, as labels do.
bool GrowsWithText(const char* name) {
    const std::string n = name;
    return n == "Label1" || n == "Label6" || n == "Label2";
}

TEST(WindowLayout, EveryControlSitsWhereDesignedInBothLayouts) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        WindowRig rig(ModuleWith(channels));
        rig.Create();
        const int width = channels == 2 ? 420 : 317;
        EXPECT_EQ(rig.Form.width(), width);
        EXPECT_EQ(rig.Form.height(), 94);
        for (const ControlPlacement& placement : ControlPlacements) {
            SCOPED_TRACE(placement.Name);
            const QRect geometry = Control(rig.Form, placement.Name)->geometry();
            EXPECT_EQ(geometry.left(), LeftAt(placement, width));
            EXPECT_EQ(geometry.top(), placement.Top);
            EXPECT_EQ(geometry.height(), placement.Height);
            if (GrowsWithText(placement.Name))
                EXPECT_GE(geometry.width(), placement.Width);
            else
                EXPECT_EQ(geometry.width(), placement.Width);
        }
    }
}

TEST(WindowLayout, AnchoredControlsKeepTheirDistanceToTheRightEdge) {
    WindowRig rig(ModuleWith(2));
    rig.Create();
    const int right = rig.Form.width();
    EXPECT_EQ(right - rig.Form.Label3->x(), 165);
    EXPECT_EQ(right - rig.Form.Edit1->x(), 165);
    EXPECT_EQ(right - rig.Form.Button1->x(), 53);
    EXPECT_EQ(right - rig.Form.Label7->x(), 45);
}

TEST(WindowLayout, ControlsStartWithTheirDesignedSizesAndTexts) {
    WindowRig rig;
    TForm1& form = rig.Form;
    for (const ControlPlacement& placement : ControlPlacements) {
        SCOPED_TRACE(placement.Name);
        EXPECT_EQ(Control(form, placement.Name)->geometry(),
                  QRect(placement.Left, placement.Top, placement.Width, placement.Height));
    }
    EXPECT_EQ(form.Label1->text(), "+++.+ ");
    EXPECT_EQ(form.Label2->text(), "Temperature");
    EXPECT_EQ(form.Label3->text(), "Set Point (Deg C)");
    EXPECT_EQ(form.Label4->text(), "About");
    EXPECT_EQ(form.Label5->text(), "Temperature 2");
    EXPECT_EQ(form.Label6->text(), "+++.+");
    EXPECT_EQ(form.Label7->text(), "Upgrade");
    EXPECT_EQ(form.Edit1->text(), "20.0");
    EXPECT_EQ(form.Button1->text(), "Set");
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
        EXPECT_EQ(row.control->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(row.control->font().bold(), row.bold);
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
    EXPECT_EQ(rig.Form.minimumSize(), rig.Form.maximumSize());
}

TEST(WindowLayout, WidensToTheRightWithoutCentringAgain) {
    WindowRig rig(ModuleWith(2));
    rig.Create();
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
