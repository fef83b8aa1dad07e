// Where the broker password comes from, and the files it may not come from.
#include "mqtt/mqtt_password.h"
#include "mqtt/mqtt_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvora {
namespace {

QString WriteFile(const QTemporaryDir& dir, const QByteArray& content, mode_t mode) {
    const QString path = dir.filePath(QStringLiteral("mqtt-password"));
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    ::chmod(path.toLocal8Bit().constData(), mode);
    return path;
}

TEST(MqttPassword, TheVariableFirstThenAPrivateFile) {
    QTemporaryDir dir;
    const QString open = WriteFile(dir, "from-file\n", 0644);
    // The variable wins, and a file that would be refused is not looked at.
    PasswordLookup lookup = FindMqttPassword("from-env", open);
    EXPECT_EQ(lookup.Password, "from-env");
    EXPECT_EQ(lookup.Source, QStringLiteral("KELVORA_MQTT_PASSWORD"));

    struct Row {
        QByteArray content;
        std::optional<std::string> password;
    };
    const Row rows[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"s3cret", "s3cret"},
        {" spaced out ", " spaced out "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content.toStdString());
        const QString path = WriteFile(dir, row.content, 0600);
        // An empty variable counts as unset.
        lookup = FindMqttPassword("", path);
        EXPECT_TRUE(lookup.Error.isEmpty()) << lookup.Error.toStdString();
        EXPECT_EQ(lookup.Password, row.password);
        EXPECT_EQ(lookup.Source, path);
    }

    lookup = FindMqttPassword(nullptr, dir.filePath(QStringLiteral("none")));
    EXPECT_TRUE(lookup.Error.isEmpty());
    EXPECT_FALSE(lookup.Password);
}

TEST(MqttPassword, FilesOthersCouldReadOrThatAreNoPasswordAreRefused) {
    QTemporaryDir dir;
    struct Row {
        QByteArray content;
        mode_t mode;
        const char* says;
    };
    const Row rows[] = {
        {"s3cret\n", 0640,
         "open to its group or to others (mode 0640); make it yours alone "
         "with: chmod 600"},
        {"s3cret\n", 0604, "(mode 0604)"},
        {"s3cret\n", 0620, "(mode 0620)"},
        {"s3cret\n", 0602, "(mode 0602)"},
        {"one\ntwo\n", 0600, "more than one line"},
        {"\n", 0600, "is empty"},
        {QByteArray("a\0b", 3), 0600, "more than one line"},
        {QByteArray(5000, 'x'), 0600, "longer than 4096 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        const QString path = WriteFile(dir, row.content, row.mode);
        const PasswordLookup lookup = FindMqttPassword(nullptr, path);
        EXPECT_FALSE(lookup.Password);
        EXPECT_TRUE(lookup.Error.contains(QString::fromUtf8(row.says)))
            << lookup.Error.toStdString();
        EXPECT_TRUE(lookup.Error.contains(path));
        EXPECT_FALSE(lookup.Error.contains(QStringLiteral("s3cret")));
    }
    const PasswordLookup folder = FindMqttPassword(nullptr, dir.path());
    EXPECT_TRUE(folder.Error.contains(QStringLiteral("not a regular file")))
        << folder.Error.toStdString();
}

TEST(MqttPassword, SetupLooksForOneOnlyForAUser) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qunsetenv(MqttPasswordVariable);
    QDir(config.path()).mkpath(QStringLiteral("kelvora"));
    const QString path = MqttPasswordPath();
    ASSERT_EQ(path, config.filePath(QStringLiteral("kelvora/mqtt-password")));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("s3cret\n");
    file.close();
    ::chmod(path.toLocal8Bit().constData(), 0644);

    // Without a user the file is not read, so its mode does not matter.
    MqttSetup setup = MqttSetupFromOptions(QStringLiteral("mqtt://broker"), {}, "1.0");
    ASSERT_TRUE(setup.Settings) << setup.Error.toStdString();
    EXPECT_FALSE(setup.Settings->Password);

    setup = MqttSetupFromOptions(QStringLiteral("mqtt://lab@broker"), {}, "1.0");
    EXPECT_FALSE(setup.Settings);
    EXPECT_TRUE(setup.Error.contains(QStringLiteral("chmod 600")));

    ::chmod(path.toLocal8Bit().constData(), 0600);
    setup = MqttSetupFromOptions(QStringLiteral("mqtt://lab@broker"),
                                 {"bench", RunNameSource::Given}, "1.0");
    ASSERT_TRUE(setup.Settings);
    EXPECT_EQ(setup.Settings->Password, "s3cret");
    EXPECT_EQ(setup.Settings->Name, "bench");

    setup = MqttSetupFromOptions(QStringLiteral("mqtt://lab:s3cret@broker"), {}, "1.0");
    EXPECT_FALSE(setup.Settings);
    EXPECT_FALSE(setup.Error.contains(QStringLiteral("s3cret")));
    setup =
        MqttSetupFromOptions(QStringLiteral("mqtt://broker"), {"a/b", RunNameSource::Given}, "1.0");
    EXPECT_TRUE(setup.Error.contains(QStringLiteral("'a/b'")));
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace kelvora
