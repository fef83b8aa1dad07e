// Each alarm raised once when its condition starts and cleared once when it
// ends, on the virtual module and clock.
#include "alarm/support/alarm_rig.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelvora {
namespace {

using test::AlarmRig;
using Tokens = std::vector<std::string>;

// Both channels get limits of 10.0 and 30.0, so the 20.0 °C that the tests start at lies well
// inside them. A hysteresis of 0.5 moves the clearing points to 29.5 and 10.5, and a reached set
// point of 20.0 is left only beyond 18.5 or 21.5.
AlarmSettings AllOn() {
    AlarmSettings s;
    for (auto& channel : s.Channels) {
        channel.HighOn = channel.LowOn = channel.OpenOn = true;
        channel.High = 30.0;
        channel.Low = 10.0;
    }
    s.Hysteresis = 0.5;
    s.ReachedOn = true;
    s.ReachedBand = 1.0;
    s.ReachedSeconds = 10;
    s.LinkLostOn = s.NotRespondingOn = true;
    return s;
}

// One row of the table below. Expected is compared as a whole and in order, so a repeated raise or
// a stray alarm of another kind fails the case just as a missing one does.
struct Case {
    const char* Name;
    AlarmSettings Settings;
    // Runs after the start-up at 20.0 °C (the module reads 21.5 and 21.5).
    std::function<void(AlarmRig&)> Drive;
    Tokens Expected;
};

// Starts from AllOn to keep its limits, band and times, and takes away just the switches. The
// callback has to run last, or the switches it turns on would be cleared again.
AlarmSettings Only(const std::function<void(AlarmSettings&)>& turnOn) {
    AlarmSettings s = AllOn();
    for (auto& channel : s.Channels)
        channel.HighOn = channel.LowOn = channel.OpenOn = false;
    s.ReachedOn = s.LinkLostOn = s.NotRespondingOn = false;
    turnOn(s);
    return s;
}

TEST(AlarmEngine, EachKindRaisesAndClearsOnceWithHysteresis) {
    const Case cases[] = {
        {"high limit: a reading hovering at 30.0 flaps nothing",
         Only([](AlarmSettings& s) { s.Channels[0].HighOn = true; }),
         [](AlarmRig& r) {
             for (double t : {29.9, 30.1, 29.8, 30.3, 29.6, 30.2, 29.4, 29.9})
                 r.Poll(t);
         },
         {"+HIGH1", "-HIGH1"}},
        {"low limit of channel 2",
         Only([](AlarmSettings& s) { s.Channels[1].LowOn = true; }),
         [](AlarmRig& r) {
             for (double t : {10.1, 9.9, 10.4, 9.7, 10.6, 10.2})
                 r.Poll(t, 2);
         },
         {"+LOW2", "-LOW2"}},
        {"open sensor; its 999.0 raises no high limit",
         Only([](AlarmSettings& s) { s.Channels[1].OpenOn = s.Channels[1].HighOn = true; }),
         [](AlarmRig& r) {
             r.Rig.Module.Model.Channels[1].SensorOpen = true;
             r.Rig.Loop.RunFor(6000);
             r.Rig.Settle();
             r.Rig.Module.Model.Channels[1].SensorOpen = false;
             r.Rig.Loop.RunFor(4000);
             r.Rig.Settle();
         },
         {"+OPEN2", "-OPEN2"}},
        {"set point reached, left with hysteresis, reached again, then replaced",
         Only([](AlarmSettings& s) { s.ReachedOn = true; }),
         [](AlarmRig& r) {
             for (double t : {20.9, 20.2, 19.5, 19.8, 20.4, 20.0}) // 10 s within ±1.0
                 r.Poll(t);
             for (double t : {21.4, 18.6, 21.6, 21.6}) // out only past ±1.5
                 r.Poll(t);
             for (int i = 0; i < 6; ++i)
                 r.Poll(20.0);
             ASSERT_TRUE(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "25").Result ==
                         RequestResult::Sent);
             r.Rig.Loop.RunFor(4000);
             r.Rig.Settle();
         },
         {"+REACHED", "-REACHED", "+REACHED", "-REACHED"}},
        {"link lost while unplugged, cleared when the module is back",
         Only([](AlarmSettings& s) { s.LinkLostOn = true; }),
         [](AlarmRig& r) {
             r.Rig.Module.Unplug();
             r.Rig.Loop.RunFor(10000);
             r.Rig.Settle();
             r.Rig.Module.Plug();
             r.Rig.Watch.Fire();
             r.Rig.Settle();
             r.Rig.Loop.RunFor(10000);
             r.Rig.Settle();
         },
         {"+LINK_LOST", "-LINK_LOST"}},
        {"not responding until the controller answers after a replug",
         Only([](AlarmSettings& s) { s.NotRespondingOn = true; }),
         [](AlarmRig& r) {
             r.Rig.Module.Unplug();
             r.Rig.Loop.RunFor(2000);
             r.Rig.Settle();
             r.Rig.Module.Model.Channels[0].Silent = true;
             r.Rig.Module.Plug();
             r.Rig.Watch.Fire();
             r.Rig.Settle();
             r.Rig.Loop.RunFor(10000);
             r.Rig.Settle();
             r.Rig.Module.Model.Channels[0].Silent = false;
             r.Rig.Watch.Fire();
             r.Rig.Settle();
             r.Rig.Loop.RunFor(10000);
             r.Rig.Settle();
         },
         {"+NOT_RESPONDING", "-NOT_RESPONDING"}},
        {"everything off: the same faults raise nothing",
         Only([](AlarmSettings&) {}),
         [](AlarmRig& r) {
             r.Poll(35.0);
             r.Poll(5.0, 2);
             r.Rig.Module.Model.Channels[0].SensorOpen = true;
             r.Poll(20.0);
             r.Rig.Module.Unplug();
             r.Rig.Loop.RunFor(4000);
             r.Rig.Settle();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        AlarmRig rig(c.Settings);
        rig.Rig.Start(20.0);
        c.Drive(rig);
        EXPECT_EQ(rig.Notifier.Changes, c.Expected);
        // Every change is announced through the run, so the log records it.
        ASSERT_EQ(rig.Announced.Events.size(), rig.Notifier.Texts.size());
        for (std::size_t i = 0; i < rig.Announced.Events.size(); ++i) {
            EXPECT_EQ(rig.Announced.Events[i].Source, RunEventSource::Alarm);
            EXPECT_EQ(rig.Announced.Events[i].Text, rig.Notifier.Texts[i]);
        }
        EXPECT_TRUE(rig.Engine.Active().empty());
    }
}

// The first reading is at 0 s, the one outside at 2 s and the return at 4 s. If the time before
// the excursion counted, the alarm would come at 10 s, on the third 20.3, and the check for no
// changes would fail.
TEST(AlarmEngine, TheSetPointCountsAsReachedOnlyAfterItsTimeWithinTheBand) {
    AlarmRig rig(Only([](AlarmSettings& s) { s.ReachedOn = true; }));
    rig.Rig.Start(20.0);
    rig.Poll(20.5);
    rig.Poll(22.0); // out: the time starts again
    rig.Poll(20.5);
    // Polls every 2 s: the fifth reading after the first one back within the
    // band is the first 10 s after it; the time before it left counts for nothing.
    for (int i = 0; i < 4; ++i)
        rig.Poll(20.3);
    EXPECT_TRUE(rig.Notifier.Changes.empty());
    rig.Poll(20.3);
    // Has to be an ASSERT: the text at index 0 is read next.
    ASSERT_EQ(rig.Notifier.Changes, Tokens{"+REACHED"});
    EXPECT_EQ(rig.Notifier.Texts[0],
              "Alarm: the set point of 20.0 \u00B0C is reached (channel 1 within \u00B11.0 \u00B0C "
              "for 10 s).");
}

TEST(AlarmEngine, EachSentenceNamesTheReadingThatChangedTheAlarm) {
    AlarmRig rig(AllOn());
    rig.Rig.Start(20.0);
    for (double t : {31.0, 30.2, 29.8, 29.4}) // raised at 31.0; 29.4 is past the hysteresis
        rig.Poll(t);
    for (double t : {9.0, 10.3, 10.6}) // raised at 9.0; 10.6 is past the hysteresis
        rig.Poll(t, 2);
    rig.Poll(25.0);
    rig.Poll(25.0, 2);
    EXPECT_EQ(rig.Notifier.Texts,
              (std::vector<std::string>{
                  "Alarm: channel 1 is above its high limit of 30.0 \u00B0C (31.0 \u00B0C).",
                  "Alarm cleared: channel 1 is back below its high limit of 30.0 \u00B0C "
                  "(29.4 \u00B0C).",
                  "Alarm: channel 2 is below its low limit of 10.0 \u00B0C (9.0 \u00B0C).",
                  "Alarm cleared: channel 2 is back above its low limit of 10.0 \u00B0C "
                  "(10.6 \u00B0C).",
              }));
}

TEST(AlarmEngine, ActiveAlarmsAreListedAndTurningOneOffClearsIt) {
    AlarmRig rig(AllOn());
    rig.Rig.Start(20.0);
    rig.Poll(31.0);
    // Poll changes the given channel alone, so channel 1 stays at 31.0 and its alarm stays up.
    // That reading is also far from the 20.0 set point, which keeps REACHED out of the list
    // although it is on.
    rig.Poll(8.0, 2);
    ASSERT_EQ(rig.Engine.Active().size(), 2u);
    EXPECT_EQ(AlarmToken(rig.Engine.Active()[0].Id), "HIGH1");
    EXPECT_EQ(rig.Engine.Active()[0].Text,
              "Alarm: channel 1 is above its high limit of 30.0 \u00B0C (31.0 \u00B0C).");
    EXPECT_EQ(AlarmToken(rig.Engine.Active()[1].Id), "LOW2");

    AlarmSettings off = AllOn();
    off.Channels[0].HighOn = false;
    // No poll passes between this call and the checks, so Configure itself must clear the alarm
    // and notify it.
    rig.Engine.Configure(off);
    ASSERT_EQ(rig.Engine.Active().size(), 1u);
    EXPECT_EQ(rig.Notifier.Changes.back(), "-HIGH1");
    // Still above 30.0, but the limit is now off: the one alarm left is LOW2.
    rig.Poll(31.0);
    EXPECT_EQ(rig.Engine.Active().size(), 1u);
}

} // namespace
} // namespace kelvora
