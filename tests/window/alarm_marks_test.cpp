// An active alarm marks its channel's display and names itself in the
// caption; once it clears the window is the one that never had an alarm.
#include "alarm/alarm_engine.h"
#include "window/support/window_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::WindowRig;

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
    // Each component is made linear before weighting, as sRGB values are not proportional to
    // light. The weights add up to 1, so white has luminance 1 and black 0.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant. Black
    // against white gives 1.05 / 0.05 = 21, the highest possible.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a display looks like, all of it that an alarm may change.
struct Look {
    QPalette Palette;
    // Comparing palettes compares their colours, not which of them were set explicitly. The mask
    // catches a display that got its old colours back but no longer inherits them.
    QPalette::ResolveMask Mask = 0;
    bool Filled = false;
    QString StyleSheet;
    QString ToolTip;
    bool operator==(const Look& other) const {
        return Palette == other.Palette && Mask == other.Mask && Filled == other.Filled &&
               StyleSheet == other.StyleSheet && ToolTip == other.ToolTip;
    }
};

Look LookOf(const QLabel* display) {
    return {display->palette(), display->palette().resolveMask(), display->autoFillBackground(),
            display->styleSheet(), display->toolTip()};
}

// Reversed out of a colour that is not the window's, and readable.
bool Marked(const TForm1& form, const QLabel* display) {
    const QPalette& p = display->palette();
    // A label paints its Window colour only when it fills its background, so the colours alone
    // would not prove a visible mark. The ratio of 7 is WCAG's enhanced level for normal text.
    return display->autoFillBackground() &&
           p.color(QPalette::Window) != form.palette().color(QPalette::Window) &&
           p.color(QPalette::Window) != p.color(QPalette::WindowText) &&
           Contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)) >= 7.0;
}

AlarmSettings Limits() {
    AlarmSettings settings; // the faults on, as on a first start
    // Index 0 is channel 1 and index 1 is channel 2. Readings from 10 to 30, such as the 21.0 used
    // for clearing, are clear of both limits.
    settings.Channels[0].HighOn = true;
    settings.Channels[0].High = 30.0;
    settings.Channels[1].LowOn = true;
    settings.Channels[1].Low = 10.0;
    return settings;
}

// A started two-channel window with alarms watched.
struct AlarmedWindow {
    // Runs after the members are built, so the engine is already attached when the window is
    // created.
    AlarmedWindow() { rig.Create(); }
    void Poll() {
        rig.Loop.RunFor(2000);
        rig.Settle();
    }
    // Must stay above the engine, which is built from rig.Run and has to be destroyed before it.
    WindowRig rig{ModuleWith(2)};
    AlarmEngine engine{rig.Run, Limits()};
};

TEST(AlarmMarks, AnActiveAlarmMarksItsChannelAndCaptionAndLeavesNoTraceOnceCleared) {
    struct Row {
        const char* name;
        std::function<void(WindowRig&)> raise;
        std::function<void(WindowRig&)> clear;
        std::string caption; // while active
        // Whether Label1, the display of channel 1, is marked; marks2 says the same of Label6 and
        // channel 2.
        bool marks1;
        bool marks2;
    };
    const std::string running = "Kelvora    Heat/Cool Module.";
    const Row rows[] = {
        {"high on channel 1", [](WindowRig& r) { r.Module.Model.Channels[0].Temperature = 31.0; },
         [](WindowRig& r) { r.Module.Model.Channels[0].Temperature = 21.0; },
         running + " - HIGH alarm, channel 1", true, false},
        {"an open sensor on channel 2, on by default",
         [](WindowRig& r) { r.Module.Model.Channels[1].SensorOpen = true; },
         [](WindowRig& r) { r.Module.Model.Channels[1].SensorOpen = false; },
         running + " - sensor open alarm, channel 2", false, true},
        {"two at once: the first named, the other counted",
         [](WindowRig& r) {
             // 35.0 is over channel 1's limit of 30 and 2.0 under channel 2's of 10, so both
             // displays are marked while the caption names only channel 1.
             r.Module.Model.Channels[0].Temperature = 35.0;
             r.Module.Model.Channels[1].Temperature = 2.0;
         },
         [](WindowRig& r) {
             r.Module.Model.Channels[0].Temperature = 21.0;
             r.Module.Model.Channels[1].Temperature = 21.0;
         },
         running + " - HIGH alarm, channel 1 (+1 more)", true, true},
        {"the link lost names no channel", [](WindowRig& r) { r.Module.Unplug(); },
         [](WindowRig& r) {
             // The module has to be back before the watch fires, so that there is something to
             // find.
             r.Module.Plug();
             r.Watch.Fire();
         },
         running + " - disconnected, waiting for the module - link lost alarm", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The control: a window that is watched and polled in the same way but never has an alarm.
        AlarmedWindow never;
        never.Poll();
        AlarmedWindow alarmed;
        TForm1& form = alarmed.rig.Form;
        // Taken before anything is raised. Matching the control, which has already polled, shows
        // that a poll without alarms leaves the display alone.
        const Look before1 = LookOf(form.Label1), before6 = LookOf(form.Label6);
        EXPECT_EQ(before1, LookOf(never.rig.Form.Label1));

        row.raise(alarmed.rig);
        alarmed.Poll();
        // Without an active alarm the checks for unmarked displays would pass for nothing, above
        // all in the row that marks neither.
        ASSERT_FALSE(alarmed.rig.Run.Snapshot().Alarms.empty());
        EXPECT_EQ(form.windowTitle().toStdString(), row.caption);
        EXPECT_EQ(Marked(form, form.Label1), row.marks1);
        EXPECT_EQ(Marked(form, form.Label6), row.marks2);
        // The display's tooltip says in words what is wrong.
        if (row.marks1) {
            // Both rows that mark channel 1 do so with a reading over its high limit, so one
            // wording fits them.
            EXPECT_TRUE(form.Label1->toolTip().contains("high limit"))
                << form.Label1->toolTip().toStdString();
        }

        row.clear(alarmed.rig);
        alarmed.rig.Settle();
        alarmed.Poll();
        ASSERT_TRUE(alarmed.rig.Run.Snapshot().Alarms.empty());
        EXPECT_EQ(form.windowTitle(), never.rig.Form.windowTitle());
        EXPECT_EQ(form.windowTitle().toStdString(), running);
        EXPECT_TRUE(LookOf(form.Label1) == LookOf(never.rig.Form.Label1));
        EXPECT_TRUE(LookOf(form.Label6) == LookOf(never.rig.Form.Label6));
        EXPECT_TRUE(LookOf(form.Label1) == before1);
        EXPECT_TRUE(LookOf(form.Label6) == before6);
        EXPECT_EQ(form.palette(), never.rig.Form.palette());
        // ... and as the window made them.
        WindowRig made{ModuleWith(2)};
        // This window has no engine and Create() was not called on it, so it shows the displays as
        // they were constructed.
        EXPECT_TRUE(LookOf(form.Label1) == LookOf(made.Form.Label1));
        EXPECT_TRUE(LookOf(form.Label6) == LookOf(made.Form.Label6));
    }
}

TEST(AlarmMarks, TheSetPointReachedMarksNoDisplayAndGivesWayInTheCaption) {
    AlarmedWindow window;
    // Configure is given a complete set of settings, so it starts from the usual limits and adds
    // to them.
    AlarmSettings settings = Limits();
    settings.ReachedOn = true;
    settings.ReachedBand = 5.0;
    settings.ReachedSeconds = 1;
    window.engine.Configure(settings);
    TForm1& form = window.rig.Form;
    // Entered as a user would, by typing and pressing the button. 21.5 lies between the limits of
    // 10 and 30, so reaching it raises neither of those.
    form.Edit1->setText("21.5");
    form.Button1->click();
    window.rig.Settle();
    window.Poll();
    window.Poll();
    EXPECT_EQ(form.windowTitle().toStdString(), "Kelvora    Heat/Cool Module. - set point reached");
    EXPECT_FALSE(Marked(form, form.Label1)); // news, not trouble
    window.rig.Module.Unplug();
    // Both alarms are now active: the lost link is named and the reached set point becomes the one
    // more.
    window.Poll();
    // REACHED comes first in the engine's order; the trouble is named first.
    EXPECT_EQ(form.windowTitle().toStdString(),
              "Kelvora    Heat/Cool Module. - disconnected, waiting for the module - link lost "
              "alarm (+1 more)");
}

TEST(AlarmMarks, AnAlarmThatStandsOnAGoneModuleStaysMarkedOverTheGrey) {
    AlarmedWindow window;
    TForm1& form = window.rig.Form;
    window.rig.Module.Model.Channels[1].Temperature = 5.0;
    // Polled while still plugged in, so that the reading of 5.0, under the limit of 10, raises the
    // alarm before the link goes.
    window.Poll();
    window.rig.Module.Unplug();
    window.Poll();
    // Its last reading was in alarm and nothing has cleared it.
    EXPECT_TRUE(Marked(form, form.Label6));
    // The lost link is an alarm too, but it belongs to no channel and so marks no display.
    EXPECT_FALSE(Marked(form, form.Label1));
    // Only the loss of the green is checked, which leaves the exact shade of grey open.
    EXPECT_NE(form.Label1->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
}

} // namespace
} // namespace kelvora
