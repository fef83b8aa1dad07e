/*
 * Checks the dialog that lets a user pick one attached module by its port. Each test builds a
 * chooser from a list of modules and the port chosen last time, then looks at its tree rows, its
 * chosen port and its open button. Modules in use are shown but cannot be selected, so the choice
 * has to fall on a free one or stay empty. One test opens the dialog and clicks through it, and
 * can also save a picture of it.
 */
#include "module_chooser/module_chooser.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// All modules get the same node path, so in these tests only the port tells them apart. In use
// with an empty run name means held by a run that has no name.
AttachedModule Module(const char* port, const char* model, bool inUse = false,
                      const char* runName = "") {
    return {QString::fromLatin1(port), QStringLiteral("/dev/ttyUSB0"), QString::fromLatin1(model),
            inUse, QString::fromLatin1(runName)};
}

// The rows as shown, "port model status", and which are selectable.
QStringList Rows(const ModuleChooser& chooser) {
    // A row that cannot be selected ends in " x", so one string comparison checks text, order and
    // selectability together.
    QStringList rows;
    for (int i = 0; i < chooser.Rows()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = chooser.Rows()->topLevelItem(i);
        rows << QStringLiteral("%1 %2 %3%4")
                    .arg(row->text(0), row->text(1), row->text(2),
                         (row->flags() & Qt::ItemIsSelectable) ? QString() : QStringLiteral(" x"));
    }
    return rows;
}

// Four attached, in port order as the listing gives them; two held by runs.
const std::vector<AttachedModule> Listed = {
    Module("1-1", "Heat/Cool Module", true, "1-1"),
    Module("1-2", "Heater Module"),
    Module("1-3", "Heat/Cool Module", true),
    Module("1-10", "Heat/Cool Module"),
};

TEST(ModuleChooser, FreeModulesFirstInPortOrderAndThoseInUseCannotBeChosen) {
    const ModuleChooser chooser(Listed, {});
    EXPECT_EQ(Rows(chooser), (QStringList{
                                 "1-2 Heater Module free",
                                 "1-10 Heat/Cool Module free",
                                 "1-1 Heat/Cool Module in use by 1-1 x",
                                 "1-3 Heat/Cool Module in use (unnamed) x",
                             }));
    // Nothing chosen before: the first free one.
    EXPECT_EQ(chooser.ChosenPort(), "1-2");
    EXPECT_TRUE(chooser.OpenButton()->isEnabled());
}

// The last port counts only while it is in the list and free; otherwise the first free row, 1-2,
// is taken.
TEST(ModuleChooser, PreselectsThePortChosenLastTimeWhileItIsFree) {
    struct Row {
        QString last;
        QString selected;
    };
    const Row rows[] = {
        {"1-10", "1-10"},
        {"1-2", "1-2"},
        {"1-1", "1-2"}, // in use now
        {"4-4", "1-2"}, // not attached now
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.last.toStdString());
        EXPECT_EQ(ModuleChooser(Listed, row.last).ChosenPort(), row.selected);
    }

    // With no free module even the remembered port 1-1 is not chosen: the port is empty and the
    // button disabled.
    const ModuleChooser allInUse({Module("1-1", "A", true, "a"), Module("1-2", "B", true, "b")},
                                 QStringLiteral("1-1"));
    EXPECT_EQ(allInUse.ChosenPort(), QString());
    EXPECT_FALSE(allInUse.OpenButton()->isEnabled());
}

TEST(ModuleChooser, OpensWithoutWaitingAndFinishesWithTheChoice) {
    ModuleChooser chooser(Listed, QStringLiteral("1-2"));
    QSignalSpy finished(&chooser, &QDialog::finished);
    chooser.open();
    // open() came back at once: the dialog waits on the caller's event loop.
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(finished.count(), 0);

    // Row 1 is port 1-10, not the second module listed, because free modules are shown first.
    chooser.Rows()->setCurrentItem(chooser.Rows()->topLevelItem(1));
    chooser.OpenButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), QDialog::Accepted);
    EXPECT_EQ(chooser.ChosenPort(), "1-10");

    // The picture is made only when the variable names a folder; without it the test ends here.
    const QString shots = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        ModuleChooser shown({Module("1-1", "Heat/Cool Module", true, "1-1"),
                             Module("1-2", "Heater Module"), Module("1-4.2", "Heat/Cool Module")},
                            QStringLiteral("1-2"));
        shown.resize(440, 190);
        shown.show();
        EXPECT_TRUE(shown.grab().save(shots + QStringLiteral("/module-chooser.png")));
    }
}

} // namespace
} // namespace kelvora
