// The trend window from the main window: Ctrl+T and the context menu.
#include "app/trend_entry.h"

#include "trend/live_history.h"
#include "trend/trend_window.h"
#include "window/support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(TrendFromTheWindow, CtrlTOpensItAndTheMenuBringsItBack) {
    test::WindowRig rig(test::ModuleWith(2));
    LiveHistory history(rig.Run);
    TrendEntry trend(rig.Form, history.History());
    rig.Create();
    rig.Loop.RunFor(10'000);
    rig.Settle();
    EXPECT_EQ(trend.Window(), nullptr); // nothing opens by itself

    QApplication::setActiveWindow(&rig.Form);
    QTest::keyClick(rig.Form.Edit1, Qt::Key_T, Qt::ControlModifier);
    TrendWindow* window = trend.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow()); // a window of its own, beside the main one

    window->hide();
    QAction* entry = nullptr;
    for (QAction* action : rig.Form.actions())
        if (action->text() == "Trend")
            entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(trend.Window(), window);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace kelvora
