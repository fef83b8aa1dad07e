/*
 * Joins a list of USB devices with a list of running Kelvoras into one list of modules, and checks
 * how such a list is written as text and as JSON. The first test goes through the matching and
 * reads back order, model and use. The second fills the modules in by hand, so the two outputs are
 * checked apart from the matching, first without page addresses and then with them.
 */
#include "modules/attached_modules.h"
#include "modules/module_list_output.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// The port goes in twice, within the path and by itself, so it is copied and not moved. The fifth
// field is the same for each device, so a module has to be known by the others.
FtdiUsbDevice Usb(std::string port, std::string product, std::string serial, std::string tty) {
    return {"/sys/devices/usb1/" + port, port,   std::move(product),
            std::move(serial),           "6001", std::move(tty)};
}

TEST(AttachedModules, OnlyModulesInPortOrderEachWithTheKelvoraThatHoldsIt) {
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    // A node and a udev symlink to it, as a Kelvora started with that path records it.
    const QString tty = dev.filePath(QStringLiteral("ttyUSB2"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. The link made next then has something to point to.
    QFile(tty).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(tty, dev.filePath(QStringLiteral("kelvora-1-10"))));

    // Four of the five share one serial number, so the holder can be told only by port or node.
    // They are listed out of port order to show the sorting.
    const std::vector<FtdiUsbDevice> devices = {
        Usb("1-10", "Heater Module", "S9040401", tty.toStdString()),
        Usb("1-2", "Heat/Cool Module", "S9040401", "/dev/ttyUSB0"),
        Usb("1-3", "USB <-> Serial", "FT00OTHR", "/dev/ttyUSB1"), // another adapter
        Usb("2-1.4", "Heat/Cool Module", "S9040401", ""),         // no driver bound
        Usb("1-2.1", "Heater Module", "S9040401", "/dev/ttyUSB3"),
    };
    const std::vector<RunningKelvora> running = {
        {QStringLiteral("left"), {"1-2", "/dev/ttyUSB0"}},
        // By path only: a Kelvora that has not opened a module yet and was given the symlink.
        {QString(), {"", dev.filePath(QStringLiteral("kelvora-1-10")).toStdString()}},
        // A Kelvora on another adapter's port holds no module.
        {QStringLiteral("other"), {"1-3", "/dev/ttyUSB1"}},
    };
    const std::vector<AttachedModule> modules = AttachedModules(devices, running);

    QStringList seen;
    for (const AttachedModule& m : modules)
        seen << m.Port + QLatin1Char(' ') + m.Model + QLatin1Char(' ') + ModuleUse(m);
    // Ports sort by their numbers: as plain text 1-10 would come before 1-2. Port 1-2.1 is free
    // although 1-2 is in use, so a port has to match as a whole and not by its beginning.
    EXPECT_EQ(seen,
              (QStringList{"1-2 Heat/Cool Module in use by left", "1-2.1 Heater Module free",
                           "1-10 Heater Module in use (unnamed)", "2-1.4 Heat/Cool Module free"}));
    EXPECT_EQ(modules[3].Node, QString());
}

TEST(ModuleListOutput, TextIsOneAlignedLineAModuleAndJsonReadsBack) {
    std::vector<AttachedModule> modules(3);
    modules[0] = {"1-1", "/dev/ttyUSB0", "Heat/Cool Module", true, "1-1"};
    modules[1] = {"1-2.3", "/dev/ttyUSB1", "Heater Module", false, {}};
    // A device may report anything as its product string.
    modules[2] = {"1-4", {}, "Evil\nModule\x1b[2J", true, {}};

    // Each column is as wide as its longest entry plus two spaces, and a missing node shows as a
    // dash. The line break and the escape character each become a question mark, so a product
    // string can neither split its line nor steer the terminal.
    EXPECT_EQ(ModuleListText(modules).toStdString(),
              "1-1    /dev/ttyUSB0  Heat/Cool Module  in use by 1-1\n"
              "1-2.3  /dev/ttyUSB1  Heater Module     free\n"
              "1-4    -             Evil?Module?[2J   in use (unnamed)\n");
    EXPECT_EQ(ModuleListText({}), QString());

    const QByteArray json = ModuleListJson(modules);
    ASSERT_TRUE(json.endsWith('\n'));
    // The only line break is the closing one; the one inside the model has to be written as an
    // escape.
    EXPECT_EQ(json.count('\n'), 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray list = document.object().value(QStringLiteral("modules")).toArray();
    ASSERT_EQ(list.size(), 3);
    // The whole object is compared, so a key added, lost or renamed fails here.
    EXPECT_EQ(list[0].toObject(), (QJsonObject{{"port", "1-1"},
                                               {"node", "/dev/ttyUSB0"},
                                               {"model", "Heat/Cool Module"},
                                               {"in_use", true},
                                               {"run_name", "1-1"},
                                               {"url", QJsonValue()}}));
    // isNull is false for a key that is absent, so this also checks that the key is written.
    EXPECT_TRUE(list[1].toObject().value(QStringLiteral("run_name")).isNull());
    EXPECT_FALSE(list[1].toObject().value(QStringLiteral("in_use")).toBool());
    EXPECT_TRUE(list[2].toObject().value(QStringLiteral("node")).isNull());
    // JSON keeps the product string as reported; only the text output replaces characters.
    EXPECT_EQ(list[2].toObject().value(QStringLiteral("model")).toString(),
              QString::fromLatin1("Evil\nModule\x1b[2J"));
    EXPECT_EQ(ModuleListJson({}), "{\"modules\":[]}\n");

    // The pages of the Kelvoras on them, after the uses in a column of their own.
    modules[0].PageUrl = QStringLiteral("http://127.0.0.1:8250/");
    modules[2].PageUrl = QStringLiteral("http://lab-pc:8251/");
    // The use column is now padded to "in use (unnamed)", as an address follows it. The free
    // module has no page, and its line ends without trailing spaces.
    EXPECT_EQ(ModuleListText(modules).toStdString(),
              "1-1    /dev/ttyUSB0  Heat/Cool Module  in use by 1-1     http://127.0.0.1:8250/\n"
              "1-2.3  /dev/ttyUSB1  Heater Module     free\n"
              "1-4    -             Evil?Module?[2J   in use (unnamed)  http://lab-pc:8251/\n");
    const QJsonArray paged =
        QJsonDocument::fromJson(ModuleListJson(modules)).object().value("modules").toArray();
    EXPECT_EQ(paged[0].toObject().value("url").toString(), "http://127.0.0.1:8250/");
    EXPECT_TRUE(paged[1].toObject().value("url").isNull());
}

} // namespace
} // namespace kelvora
