// The window's context menu: by mouse, the Menu key and Shift+F10, with the
// field's own edit entries kept, and the entries' shortcuts.
#include "window/support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// The context menu now open, if any.
QMenu* OpenMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList Entries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

struct ContextMenu : test::StartedWindowTest {
    ContextMenu() : StartedWindowTest(test::ModuleWith(1)) {}
    void SetUp() override {
        StartedWindowTest::SetUp();
        trend = new QAction(QStringLiteral("Trend"), &rig.Form);
        trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
        rig.Form.AddMenuAction(trend);
        QApplication::setActiveWindow(&rig.Form);
    }
    void TearDown() override {
        if (QMenu* menu = OpenMenu())
            menu->close();
    }
    QAction* trend = nullptr;
};

TEST_F(ContextMenu, OpensByMouseMenuKeyAndShiftF10) {
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, QPoint(20, 80),
                              rig.Form.mapToGlobal(QPoint(20, 80)));
    QCoreApplication::sendEvent(&rig.Form, &byMouse);
    ASSERT_NE(OpenMenu(), nullptr);
    EXPECT_EQ(Entries(OpenMenu()), QStringList{"Trend"});
    OpenMenu()->close();

    rig.Form.Button1->setFocus();
    QTest::keyClick(rig.Form.Button1, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(OpenMenu(), nullptr);
    EXPECT_TRUE(Entries(OpenMenu()).contains("Trend"));
    OpenMenu()->close();

    // Over the field: its edit entries, then ours.
    rig.Form.Edit1->setFocus();
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            rig.Form.Edit1->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(rig.Form.Edit1, &byKey);
    ASSERT_NE(OpenMenu(), nullptr);
    const QStringList entries = Entries(OpenMenu());
    EXPECT_EQ(entries.last(), "Trend");
    EXPECT_EQ(entries.filter("Paste").size(), 1) << entries.join(", ").toStdString();
}

TEST_F(ContextMenu, AnEntrysShortcutWorksWithTheMenuClosed) {
    QSignalSpy triggered(trend, &QAction::triggered);
    QTest::keyClick(rig.Form.Edit1, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(rig.Field(), "20.0"); // the key did not reach the field
}

} // namespace
} // namespace kelvora
