// The sentences of the event column.
#include "record/record_events.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// A lone closing point comes off after the title and its gap, while the point inside "v1.2" stays.
// If nothing is left, or the caption was empty to begin with, "unknown model" stands in.
TEST(RecordEvents, TheModelIsTheCaptionWithoutTitleAndFinalPoint) {
    const struct {
        const char* Caption;
        const char* Model;
    } rows[] = {
        {"Kelvora    Heat/Cool Module.", "Heat/Cool Module"},
        {"Kelvora    Heater Module", "Heater Module"},
        {"Kelvora    Module v1.2", "Module v1.2"},
        {"Kelvora    .", "unknown model"},
        {"Kelvora    ", "unknown model"},
        {"", "unknown model"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Caption);
        EXPECT_EQ(ModelFromCaption(row.Caption), row.Model);
    }
    // The serial is not passed in, yet the sentence carries it.
    EXPECT_EQ(ConnectedEvent("Kelvora    Heat/Cool Module.", -20.0, 100.0),
              "connected: Heat/Cool Module, serial S9040401, limits -20.0 to 100.0 \xC2\xB0"
              "C");
}

TEST(RecordEvents, SetPointsSayWhyTheyWentAndWhatBecameOfThem) {
    using Source = SetPointSource;
    // Both numbers are tenths of a degree: first the value asked for, then the value that went
    // out. The bracketed clamp note appears when they differ, so {1500, 1000} gives 100.0 with
    // "typed 150.0", while a reconnect says "last sent" instead. The literals break before "C"
    // because C is a hex digit and would be read into the \xB0 escape.
    const struct {
        SetPoint Point;
        bool Delivered;
        const char* Text;
    } rows[] = {
        {{Source::Request, 300, 300},
         true,
         "set point sent: 30.0 \xC2\xB0"
         "C"},
        {{Source::Request, 1500, 1000},
         true,
         "set point sent: 100.0 \xC2\xB0"
         "C (typed 150.0, clamped to the limits)"},
        {{Source::StartUp, 200, 200},
         true,
         "first set point sent: 20.0 \xC2\xB0"
         "C"},
        {{Source::Reconnect, 300, 300},
         true,
         "set point sent again: 30.0 \xC2\xB0"
         "C"},
        {{Source::Reconnect, 300, 250},
         true,
         "set point sent again: 25.0 \xC2\xB0"
         "C (last sent 30.0, clamped to the limits)"},
        {{Source::Request, -55, -55},
         false,
         "set point sent: -5.5 \xC2\xB0"
         "C (not delivered: the module went away)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        EXPECT_EQ(SetPointSentEvent(row.Point, row.Delivered), row.Text);
    }
}

} // namespace
} // namespace kelvora
