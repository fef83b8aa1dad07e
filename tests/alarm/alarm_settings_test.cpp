// The alarms in the settings file: a round trip, and a file edited by hand.
#include "alarm/alarm_settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// The first load finds an empty file and must give the defaults. The problem list is shared by
// both loads and checked at the end, so a missing entry must not be reported as a bad one either.
TEST(AlarmSettings, SavedSettingsComeBackAndMissingOnesKeepTheirDefaults) {
    QTemporaryDir folder;
    QSettings file(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
    QStringList problems;
    EXPECT_EQ(LoadAlarmSettings(file, &problems), AlarmSettings{});

    AlarmSettings changed;
    changed.Channels[1].HighOn = true;
    changed.Channels[1].High = -12.5;
    changed.Channels[0].OpenOn = true;
    // Zero is a valid hysteresis and must come back as zero, not be taken for a missing value.
    changed.Hysteresis = 0.0;
    changed.ReachedOn = true;
    changed.ReachedBand = 0.2;
    changed.ReachedSeconds = 3600;
    changed.NotRespondingOn = true;
    SaveAlarmSettings(file, changed);
    // A second QSettings on the same path; objects in one process see each other's changes to a
    // file.
    QSettings again(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
    EXPECT_EQ(LoadAlarmSettings(again, &problems), changed);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(AlarmSettings, BadValuesKeepTheirDefaultsAndAreNamed) {
    QTemporaryDir folder;
    QSettings file(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
    // Six entries are bad, each in its own way: no boolean, no number, not finite, negative, a
    // fraction where whole seconds are needed, and a band of zero. The seventh is good and must
    // still be loaded, so one bad entry does not cost the others.
    file.setValue(QStringLiteral("alarms/channel1/high_on"), QStringLiteral("maybe"));
    file.setValue(QStringLiteral("alarms/channel1/high"), QStringLiteral("hot"));
    file.setValue(QStringLiteral("alarms/channel2/low"), QStringLiteral("nan"));
    file.setValue(QStringLiteral("alarms/hysteresis"), QStringLiteral("-1"));
    file.setValue(QStringLiteral("alarms/reached_seconds"), QStringLiteral("1.5"));
    file.setValue(QStringLiteral("alarms/reached_band"), QStringLiteral("0"));
    file.setValue(QStringLiteral("alarms/link_lost_on"), QStringLiteral("true"));
    QStringList problems;
    AlarmSettings expected;
    expected.LinkLostOn = true;
    EXPECT_EQ(LoadAlarmSettings(file, &problems), expected);
    // One problem for each bad entry. ASSERT, because the first one is read below.
    ASSERT_EQ(problems.size(), 6) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(problems[0], QStringLiteral("The setting alarms/channel1/high_on (\"maybe\") is not "
                                          "true or false; its default is used."));
}

} // namespace
} // namespace kelvora
