// The alarms in the settings file: a round trip, and a file edited by hand.
#include "alarm/alarm_settings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace kelvora {
namespace {

// Checks that alarm settings survive a trip through an INI file, and what loading makes of absent,
// malformed and hand-written keys. Every test works on files in its own temporary folder, so
// nothing carries over between them. Values go in through SaveAlarmSettings or as plain text under
// their keys, come back through LoadAlarmSettings, and are compared as a whole AlarmSettings.
// Refused values are reported as sentences in a list the caller may pass.
TEST(AlarmSettings, SavedSettingsComeBackAndMissingOnesKeepTheirDefaults) {
    QTemporaryDir folder;
    QSettings file(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
    QStringList problems;
    EXPECT_EQ(LoadAlarmSettings(file, &problems), AlarmSettings{});

    // Each switch set here is the opposite of its default, so one that was not saved would come
    // back changed.
    AlarmSettings changed;
    changed.Channels[1].HighOn = true;
    changed.Channels[1].High = -12.5;
    changed.Channels[0].OpenOn = false;
    // Zero is a valid hysteresis, while the next test has -1 refused.
    changed.Hysteresis = 0.0;
    changed.ReachedOn = true;
    changed.ReachedBand = 0.2;
    changed.ReachedSeconds = 3600;
    changed.LinkLostOn = false;
    changed.NotRespondingOn = false;
    SaveAlarmSettings(file, changed);
    // QSettings objects on one path in one process share their values, so no sync is needed before
    // this one reads.
    QSettings again(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
    EXPECT_EQ(LoadAlarmSettings(again, &problems), changed);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// Seven keys are written and six are refused, hence the six problems; the valid link_lost_on is
// still taken.
TEST(AlarmSettings, BadValuesKeepTheirDefaultsAndAreNamed) {
    QTemporaryDir folder;
    QSettings file(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
    file.setValue(QStringLiteral("alarms/channel1/high_on"), QStringLiteral("maybe"));
    file.setValue(QStringLiteral("alarms/channel1/high"), QStringLiteral("hot"));
    file.setValue(QStringLiteral("alarms/channel2/low"), QStringLiteral("nan"));
    file.setValue(QStringLiteral("alarms/hysteresis"), QStringLiteral("-1"));
    file.setValue(QStringLiteral("alarms/reached_seconds"), QStringLiteral("1.5"));
    // The band has to be above zero, unlike the hysteresis.
    file.setValue(QStringLiteral("alarms/reached_band"), QStringLiteral("0"));
    file.setValue(QStringLiteral("alarms/link_lost_on"), QStringLiteral("false"));
    QStringList problems;
    AlarmSettings expected;
    expected.LinkLostOn = false;
    EXPECT_EQ(LoadAlarmSettings(file, &problems), expected);
    // An assertion, because the next check indexes the list.
    ASSERT_EQ(problems.size(), 6) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(problems[0], QStringLiteral("The setting alarms/channel1/high_on (\"maybe\") is not "
                                          "true or false; its default is used."));
}

TEST(AlarmSettings, AFirstStartWatchesTheFaultsAndNoLimit) {
    // A missing key means its default: a fresh file, and one written before
    // these alarms had defaults of their own, alike.
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        std::function<void(AlarmSettings&)> expected;
    };
    // Sets the switches only; thresholds, hysteresis, band and seconds stay as AlarmSettings has
    // them.
    const auto defaults = [](AlarmSettings& s) {
        for (auto& channel : s.Channels) {
            channel.OpenOn = true;
            channel.HighOn = channel.LowOn = false;
        }
        s.LinkLostOn = s.NotRespondingOn = true;
        s.ReachedOn = false;
    };
    const Row rows[] = {
        {"no file", {}, defaults},
        {"a file of other settings",
         {{"recording/enabled", "false"}, {"modules/last_port", "1-2"}, {"alarms/hysteresis", "1"}},
         [&](AlarmSettings& s) {
             defaults(s);
             // The only one of the three keys that bears on alarms.
             s.Hysteresis = 1.0;
         }},
        {"a threshold alone turns its limit on",
         {{"alarms/channel1/high", "80"}, {"alarms/channel2/low", "-5.5"}},
         [&](AlarmSettings& s) {
             defaults(s);
             // No high_on key is in the file: the valid 80 is enough to switch the limit on.
             s.Channels[0].HighOn = true;
             s.Channels[0].High = 80.0;
             s.Channels[1].LowOn = true;
             s.Channels[1].Low = -5.5;
         }},
        {"a threshold with its switch off stays off",
         {{"alarms/channel2/high", "60"}, {"alarms/channel2/high_on", "false"}},
         [&](AlarmSettings& s) {
             defaults(s);
             // The explicit switch wins, yet the threshold of 60 is still loaded.
             s.Channels[1].High = 60.0;
         }},
        {"a bad threshold alone turns nothing on", {{"alarms/channel1/low", "cold"}}, defaults},
        {"the faults turned off stay off",
         {{"alarms/channel1/open_on", "false"},
          {"alarms/link_lost_on", "false"},
          {"alarms/not_responding_on", "0"}},
         [&](AlarmSettings& s) {
             defaults(s);
             s.Channels[0].OpenOn = false;
             // The file has "0" for not_responding_on, which reads as false too.
             s.LinkLostOn = s.NotRespondingOn = false;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        QSettings file(folder.filePath(QStringLiteral("kelvora.conf")), QSettings::IniFormat);
        for (const auto& [key, value] : row.keys)
            file.setValue(QString::fromLatin1(key), QString::fromLatin1(value));
        AlarmSettings expected;
        // Every field from the row, none from the struct's own defaults.
        expected.Channels[0].OpenOn = expected.Channels[1].OpenOn = false;
        expected.LinkLostOn = expected.NotRespondingOn = false;
        expected.ReachedOn = true;
        // Has to come after the inverted values above, or they would overwrite the row's.
        row.expected(expected);
        EXPECT_EQ(LoadAlarmSettings(file), expected);
    }
}

} // namespace
} // namespace kelvora
