// The trend window from the main window: Ctrl+T and the context menu.
#include "app/trend_entry.h"

#include "app/trend_in_process.h"
#include "parts/trend_part.h"
#include "trend/live_history.h"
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
    TrendEntry trend(rig.Form, history.History(), rig.Boxes, test::TrendInProcess());
    rig.Create();
    rig.Loop.RunFor(10'000);
    rig.Settle();
    EXPECT_EQ(trend.Window(), nullptr); // nothing opens by itself

    QApplication::setActiveWindow(&rig.Form);
    QTest::keyClick(rig.Form.Edit1, Qt::Key_T, Qt::ControlModifier);
    QWidget* window = trend.Window();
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

// A trend part that cannot be loaded is told in a box, and the next try
// tries again.
TEST(TrendFromTheWindow, APartThatCannotBeLoadedIsToldInABox) {
    test::WindowRig rig(test::ModuleWith(1));
    LiveHistory history(rig.Run);
    int tries = 0;
    TrendEntry trend(rig.Form, history.History(), rig.Boxes,
                     [&tries](TrendHistory&, QWidget&, QString& error) {
                         ++tries;
                         error = "the trend part could not be loaded: /x/kelvora-trend.so: gone";
                         return std::unique_ptr<TrendPart>();
                     });
    rig.Create();
    trend.Show();
    trend.Show();
    EXPECT_EQ(trend.Window(), nullptr);
    EXPECT_EQ(tries, 2);
    const test::ShownBox told{BoxKind::Error,
                              "the trend part could not be loaded: /x/kelvora-trend.so: gone"};
    EXPECT_EQ(rig.Boxes.Shown, (std::vector<test::ShownBox>{told, told}));
}

} // namespace
} // namespace kelvora
