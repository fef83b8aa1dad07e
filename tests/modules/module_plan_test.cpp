/*
 * Checks how the port option and the attached modules decide which module a run opens, whether the
 * user must be asked, and what the run is called. The tests make a plan, add a chosen port in one
 * case, and pass the plan on to the naming functions. The port option may be a port's name or a
 * path, and a path is also matched to a module's port where possible.
 */
#include "modules/module_plan.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

AttachedModule Module(QString port, QString node) {
    AttachedModule module;
    module.Port = std::move(port);
    module.Node = std::move(node);
    module.Model = QStringLiteral("Heat/Cool Module");
    return module;
}

// The whole way from --port, --name and the modules to the run's name.
std::string NameFor(const ModulePlan& plan, const QString& nameOption = {}) {
    // Goes through NameFacts and ChooseRunName, so a plan that lacks a fact the name needs fails
    // here too.
    return ChooseRunName(NameFacts(plan, nameOption)).Text;
}

// Real files and a real symlink are used, so the link to ttyUSB1 can be traced to port 1-2.
TEST(ModulePlan, PortOptionIsAPortsNameOrAPath) {
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    const QString tty0 = dev.filePath(QStringLiteral("ttyUSB0"));
    const QString tty1 = dev.filePath(QStringLiteral("ttyUSB1"));
    QFile(tty0).open(QIODevice::WriteOnly);
    QFile(tty1).open(QIODevice::WriteOnly);
    const QString link = dev.filePath(QStringLiteral("kelvora-1-2"));
    ASSERT_TRUE(QFile::link(tty1, link));
    const std::vector<AttachedModule> none;
    const std::vector<AttachedModule> one = {Module("1-1", tty0)};
    const std::vector<AttachedModule> two = {Module("1-1", tty0), Module("1-2", tty1)};

    struct Row {
        const char* what;
        QString port;
        const std::vector<AttachedModule>& modules;
        std::string path;
        std::string usbPort;
        std::string knownPort;
        bool needsChoice;
        std::string name;
    };
    // A path stays in Choice.Path as given, while a port's name goes to UsbPort; KnownPort is
    // filled whenever the port can be told. Only two modules without an option need a choice. A
    // sole module gives no name unless its port was asked for by name.
    const Row rows[] = {
        {"nothing attached", {}, none, "", "", "", false, ""},
        {"a single module", {}, one, "", "", "1-1", false, ""},
        {"two modules, no --port", {}, two, "", "", "", true, ""},
        {"--port 1-2 of two", "1-2", two, "", "1-2", "1-2", false, "1-2"},
        {"--port 1-2 before it is plugged in", "1-2", none, "", "1-2", "1-2", false, "1-2"},
        {"--port 1-1 of one", "1-1", one, "", "1-1", "1-1", false, "1-1"},
        {"a udev symlink to one of two", link, two, link.toStdString(), "", "1-2", false, "1-2"},
        {"the only module's node", tty0, one, tty0.toStdString(), "", "1-1", false, ""},
        {"a pseudo-terminal beside two", "/dev/pts/7", two, "/dev/pts/7", "", "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ModulePlan plan = PlanModule(row.port, row.modules);
        EXPECT_EQ(plan.Choice.Path, row.path);
        EXPECT_EQ(plan.Choice.UsbPort, row.usbPort);
        EXPECT_EQ(plan.KnownPort, row.knownPort);
        EXPECT_EQ(plan.NeedsChoice, row.needsChoice);
        EXPECT_EQ(plan.ModulesAttached, row.modules.size());
        EXPECT_EQ(NameFor(plan), row.name);
        // A given name wins in every row, even where the port would name the run.
        EXPECT_EQ(NameFor(plan, QStringLiteral("bath")), "bath");
    }
}

TEST(ModulePlan, AChosenPortIsUsedAndNamesTheRun) {
    const std::vector<AttachedModule> two = {Module("1-1", "/dev/ttyUSB0"),
                                             Module("1-2.3", "/dev/ttyUSB1")};
    // Without an option two modules call for a choice; the chosen port then acts like one given by
    // name, leaving the path empty.
    const ModulePlan chosen = WithChosenPort(PlanModule({}, two), QStringLiteral("1-2.3"));
    EXPECT_FALSE(chosen.NeedsChoice);
    EXPECT_EQ(chosen.Choice.UsbPort, "1-2.3");
    EXPECT_TRUE(chosen.Choice.Path.empty());
    EXPECT_EQ(NameFor(chosen), "1-2.3");
}

} // namespace
} // namespace kelvora
