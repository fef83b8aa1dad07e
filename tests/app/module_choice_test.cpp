/*
 * Follows a module choice from the dialog to the start of the run. ChooseModuleThenStart shows the
 * chooser and takes one callback for a choice and one for cancelling; the start callback comes
 * from the event loop, so the tests call processEvents before they look at the result. The chosen
 * port is remembered in the settings and preselects the row in the next chooser.
 */
#include "app/module_choice.h"
#include "module_chooser/module_chooser.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>

namespace kelvora {
namespace {

// The settings in a folder of the test's own.
class ModuleChoiceTest : public ::testing::Test {
protected:
    // Redirects the settings before each test, so LastChosenPort begins empty and no test sees
    // another's choice.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    // The first field is the port, and it is this, not the device path, that is handed to the
    // start callback and remembered.
    static std::vector<AttachedModule> Two() {
        return {{"1-1", "/dev/ttyUSB0", "Heat/Cool Module", false, {}},
                {"1-2", "/dev/ttyUSB1", "Heater Module", false, {}}};
    }

private:
    QTemporaryDir m_home;
    QByteArray m_saved;
};

TEST_F(ModuleChoiceTest, TheRunStartsAfterTheDialogHasClosedAndTheChoiceIsRemembered) {
    EXPECT_EQ(LastChosenPort(), QString());
    ModuleChooser chooser(Two(), LastChosenPort());
    std::optional<QString> started;
    // Begins as true, so the later check for false can pass only if the callback ran and saw the
    // dialog hidden.
    bool visibleAtStart = true;
    int cancelled = 0;
    ChooseModuleThenStart(
        chooser,
        [&](const QString& port) {
            started = port;
            visibleAtStart = chooser.isVisible();
        },
        [&] { ++cancelled; });
    EXPECT_TRUE(chooser.isVisible());

    // The second row is picked because the first is what a chooser without a remembered port
    // offers; "1-2" can then only come from this selection.
    chooser.Rows()->setCurrentItem(chooser.Rows()->topLevelItem(1));
    chooser.OpenButton()->click();
    // Nothing starts from inside the dialog's own code...
    EXPECT_FALSE(started);
    // ... but from the event loop, once it has closed.
    QCoreApplication::processEvents();
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, "1-2");
    EXPECT_FALSE(visibleAtStart);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(LastChosenPort(), "1-2");

    // Next time that port is offered first.
    EXPECT_EQ(ModuleChooser(Two(), LastChosenPort()).ChosenPort(), "1-2");
}

TEST_F(ModuleChoiceTest, CancellingStartsNothingAndForgetsNothing) {
    ModuleChooser first(Two(), {});
    ChooseModuleThenStart(
        first, [](const QString&) {}, [] {});
    // Accepted without selecting a row, which takes the first module and leaves "1-1" as the
    // remembered port that cancelling must not change.
    first.accept();
    QCoreApplication::processEvents();
    ASSERT_EQ(LastChosenPort(), "1-1");

    ModuleChooser chooser(Two(), LastChosenPort());
    int starts = 0;
    int cancelled = 0;
    ChooseModuleThenStart(
        chooser, [&](const QString&) { ++starts; }, [&] { ++cancelled; });
    chooser.reject();
    QCoreApplication::processEvents();
    // Cancelling calls its own callback exactly once and never the start.
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(LastChosenPort(), "1-1");
}

} // namespace
} // namespace kelvora
