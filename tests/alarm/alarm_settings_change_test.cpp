// A proposed change to the alarm settings, checked once for every way of
// making it: the values taken, rounded and refused, with the sentence each
// surface passes on; and the keeper that puts a change in force.
#include "alarm/alarm_settings_change.h"
#include "alarm/alarm_settings_keeper.h"
#include "alarm/support/alarm_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kelvora {
namespace {

using Change = AlarmSettingsChange;

// Channel 1's limits on at 30.0 and 10.0 °C; the rest as by default.
AlarmSettings Current() {
    AlarmSettings s;
    s.Channels[0].HighOn = s.Channels[0].LowOn = true;
    s.Channels[0].High = 30.0;
    s.Channels[0].Low = 10.0;
    return s;
}

Change With(const std::function<void(Change&)>& make) {
    Change change;
    make(change);
    return change;
}

TEST(AlarmSettingsChange, TakesValuesInRangeRoundedToTheTenth) {
    struct Row {
        const char* Name;
        Change Asked;
        std::function<void(AlarmSettings&)> Expected;
    };
    const Row rows[] = {
        {"nothing asked changes nothing", Change{}, [](AlarmSettings&) {}},
        {"a high limit and its switch", With([](Change& c) {
             c.Channels[1].High = 55.04;
             c.Channels[1].HighOn = true;
         }),
         [](AlarmSettings& s) {
             s.Channels[1].High = 55.0;
             s.Channels[1].HighOn = true;
         }},
        {"the range's ends, and half a tenth rounds away from zero", With([](Change& c) {
             c.Channels[1].High = 1000.04;
             c.Channels[1].Low = -100.0;
             c.Hysteresis = 0.25;
         }),
         [](AlarmSettings& s) {
             s.Channels[1].High = 1000.0;
             s.Channels[1].Low = -100.0;
             s.Hysteresis = 0.3;
         }},
        {"the run's alarms", With([](Change& c) {
             c.ReachedOn = true;
             c.ReachedBand = 0.1;
             c.ReachedSeconds = 86400;
             c.LinkLostOn = true;
             c.NotRespondingOn = true;
             c.Channels[0].OpenOn = true;
         }),
         [](AlarmSettings& s) {
             s.ReachedOn = true;
             s.ReachedBand = 0.1;
             s.ReachedSeconds = 86400;
             s.LinkLostOn = true;
             s.NotRespondingOn = true;
             s.Channels[0].OpenOn = true;
         }},
        {"limits that cross are taken once one of them is off", With([](Change& c) {
             c.Channels[0].LowOn = false;
             c.Channels[0].Low = 50.0;
         }),
         [](AlarmSettings& s) {
             s.Channels[0].LowOn = false;
             s.Channels[0].Low = 50.0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        AlarmSettings expected = Current();
        row.Expected(expected);
        const AlarmChangeResult result = ApplyAlarmChange(Current(), row.Asked);
        ASSERT_TRUE(result.Settings) << result.Problem;
        EXPECT_EQ(*result.Settings, expected);
        EXPECT_EQ(result.Fault, AlarmChangeFault::None);
        EXPECT_TRUE(result.Problem.empty());
    }
}

TEST(AlarmSettingsChange, RefusesABadValueWithOneSentenceNamingIt) {
    struct Row {
        Change Asked;
        AlarmChangeFault Fault;
        const char* Problem;
    };
    const Row rows[] = {
        {With([](Change& c) { c.Channels[0].High = 1000.06; }), AlarmChangeFault::OutOfRange,
         "The high limit of channel 1 must be from -100.0 to 1000.0 \u00B0C, not 1000.1 \u00B0C."},
        // Shown as FormatFixed1 shows it: the double nearest -273.15 falls short of the half.
        {With([](Change& c) { c.Channels[1].Low = -273.15; }), AlarmChangeFault::OutOfRange,
         "The low limit of channel 2 must be from -100.0 to 1000.0 \u00B0C, not -273.1 \u00B0C."},
        {With([](Change& c) { c.Channels[1].Low = 1e300; }), AlarmChangeFault::OutOfRange,
         "The low limit of channel 2 must be from -100.0 to 1000.0 \u00B0C, not 1e+300 \u00B0C."},
        {With([](Change& c) { c.Channels[0].High = std::nan(""); }), AlarmChangeFault::NotValid,
         "The high limit of channel 1 must be a number."},
        {With([](Change& c) { c.Hysteresis = -HUGE_VAL; }), AlarmChangeFault::NotValid,
         "The hysteresis must be a number."},
        {With([](Change& c) { c.Hysteresis = -0.1; }), AlarmChangeFault::OutOfRange,
         "The hysteresis must be from 0.0 to 50.0 \u00B0C, not -0.1 \u00B0C."},
        {With([](Change& c) { c.ReachedBand = 0.04; }), AlarmChangeFault::OutOfRange,
         "The band of the set-point-reached alarm must be from 0.1 to 100.0 \u00B0C, not 0.0 "
         "\u00B0C."},
        {With([](Change& c) { c.ReachedSeconds = 1.5; }), AlarmChangeFault::NotValid,
         "The time of the set-point-reached alarm must be a whole number of seconds, not 1.5 s."},
        {With([](Change& c) { c.ReachedSeconds = 0; }), AlarmChangeFault::OutOfRange,
         "The time of the set-point-reached alarm must be from 1 to 86400 s, not 0 s."},
        // Crossing limits, whichever of the four fields makes them cross.
        {With([](Change& c) { c.Channels[0].High = 10.0; }), AlarmChangeFault::Conflict,
         "The high limit of channel 1 (10.0 \u00B0C) must be above its low limit (10.0 \u00B0C)."},
        {With([](Change& c) { c.Channels[0].Low = 35.0; }), AlarmChangeFault::Conflict,
         "The high limit of channel 1 (30.0 \u00B0C) must be above its low limit (35.0 \u00B0C)."},
        {With([](Change& c) {
             c.Channels[1].High = 5.0;
             c.Channels[1].HighOn = true;
             c.Channels[1].LowOn = true;
         }),
         AlarmChangeFault::Conflict,
         "The high limit of channel 2 (5.0 \u00B0C) must be above its low limit (5.0 \u00B0C)."},
        // The first fault is the one told, and nothing of the change is made.
        {With([](Change& c) {
             c.LinkLostOn = true;
             c.Channels[0].High = 2000.0;
             c.Hysteresis = 99.0;
         }),
         AlarmChangeFault::OutOfRange,
         "The high limit of channel 1 must be from -100.0 to 1000.0 \u00B0C, not 2000.0 \u00B0C."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Problem);
        const AlarmChangeResult result = ApplyAlarmChange(Current(), row.Asked);
        EXPECT_FALSE(result.Settings);
        EXPECT_EQ(result.Fault, row.Fault);
        EXPECT_EQ(result.Problem, row.Problem);
    }
}

TEST(AlarmSettingsChange, CrossedLimitsInTheFileDoNotBlockAnotherChange) {
    // A file edited by hand may hold them; a change elsewhere still goes in.
    AlarmSettings crossed = Current();
    crossed.Channels[0].Low = 40.0;
    const AlarmChangeResult result =
        ApplyAlarmChange(crossed, With([](Change& c) { c.LinkLostOn = true; }));
    ASSERT_TRUE(result.Settings) << result.Problem;
    EXPECT_TRUE(result.Settings->LinkLostOn);
}

TEST(AlarmSettingsChange, BetweenTwoSettingsHoldsOnlyWhatDiffers) {
    AlarmSettings wanted = Current();
    wanted.Channels[1].OpenOn = false;
    wanted.ReachedSeconds = 5;
    const Change between = AlarmChangeBetween(Current(), wanted);
    EXPECT_EQ(between, With([](Change& c) {
                  c.Channels[1].OpenOn = false;
                  c.ReachedSeconds = 5;
              }));
    EXPECT_EQ(AlarmChangeBetween(wanted, wanted), Change{});
    EXPECT_EQ(ApplyAlarmChange(Current(), between).Settings, wanted);
}

class RecordingListener final : public AlarmSettingsListener {
public:
    void OnAlarmSettings(const AlarmSettings& settings) override { Told.push_back(settings); }
    std::vector<AlarmSettings> Told;
};

TEST(AlarmSettingsKeeper, PutsAChangeInForceSavesItAndTellsEveryListener) {
    test::AlarmRig rig(Current());
    std::vector<AlarmSettings> saved;
    AlarmSettingsKeeper keeper(rig.Engine, [&](const AlarmSettings& s) { saved.push_back(s); });
    RecordingListener first;
    RecordingListener second;
    keeper.AddListener(first);
    keeper.AddListener(second);
    rig.Rig.Start();
    rig.Poll(21.5);
    ASSERT_TRUE(rig.Engine.ActiveTokens().empty());

    // Below the reading: raised at the next reading, as any threshold.
    const AlarmChangeResult lowered =
        keeper.Change(With([](Change& c) { c.Channels[0].High = 20.0; }));
    ASSERT_TRUE(lowered.Settings) << lowered.Problem;
    EXPECT_EQ(rig.Engine.Settings().Channels[0].High, 20.0);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back(), rig.Engine.Settings());
    ASSERT_EQ(first.Told.size(), 1u);
    ASSERT_EQ(second.Told.size(), 1u);
    EXPECT_EQ(first.Told.back(), rig.Engine.Settings());
    rig.Poll(21.5);
    EXPECT_EQ(rig.Engine.ActiveTokens(), std::vector<std::string>{"HIGH1"});

    // Refused: nothing changes, nobody is told, nothing is saved.
    const AlarmChangeResult refused =
        keeper.Change(With([](Change& c) { c.Channels[0].Low = 25.0; }));
    EXPECT_FALSE(refused.Settings);
    EXPECT_EQ(refused.Fault, AlarmChangeFault::Conflict);
    EXPECT_EQ(rig.Engine.Settings().Channels[0].Low, 10.0);
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(first.Told.size(), 1u);

    // The same settings again: taken, but neither saved nor told.
    keeper.RemoveListener(second);
    EXPECT_TRUE(keeper.Change(With([](Change& c) { c.Channels[0].High = 20.0; })).Settings);
    EXPECT_EQ(saved.size(), 1u);

    // Turned off: the active alarm clears at once, before the listeners hear.
    std::vector<std::string> activeWhenTold;
    struct Watching final : AlarmSettingsListener {
        AlarmEngine& Engine;
        std::vector<std::string>& Seen;
        Watching(AlarmEngine& engine, std::vector<std::string>& seen)
            : Engine(engine), Seen(seen) {}
        void OnAlarmSettings(const AlarmSettings&) override { Seen = Engine.ActiveTokens(); }
    } watching(rig.Engine, activeWhenTold);
    activeWhenTold.push_back("not told");
    keeper.AddListener(watching);
    EXPECT_TRUE(keeper.Change(With([](Change& c) { c.Channels[0].HighOn = false; })).Settings);
    EXPECT_TRUE(activeWhenTold.empty());
    EXPECT_TRUE(rig.Engine.ActiveTokens().empty());
    EXPECT_EQ(first.Told.size(), 2u);
    EXPECT_EQ(second.Told.size(), 1u);
}

} // namespace
} // namespace kelvora
