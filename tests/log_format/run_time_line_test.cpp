// A run's wall-clock times in the order of its monotonic clock: a wall clock
// set back is found and its times go on from where they were.
#include "log_format/run_time_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvora {
namespace {

constexpr std::int64_t Hour = 3'600'000;
constexpr std::int64_t T0 = 1'797'000'000'000;

struct Step {
    std::int64_t Utc;
    std::uint64_t Elapsed;
    bool Restart = false;
};

struct Seen {
    std::int64_t Shown;
    std::optional<ClockSetBack> SetBack;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Follow(const std::vector<Step>& steps) {
    RunTimeLine line;
    std::vector<Seen> seen;
    for (const Step& step : steps) {
        if (step.Restart)
            line.Restart();
        const RunTimeLine::Time time = line.Read(step.Utc, step.Elapsed);
        seen.push_back({time.ShownMs, time.SetBack});
    }
    return seen;
}

TEST(RunTimeLine, AWallClockSetBackGoesOnFromWhereItWasAndIsSaidOnce) {
    const ClockSetBack hourBack{T0 + 4000, T0 + 4000 - Hour};
    const struct {
        const char* Name;
        std::vector<Step> Steps;
        std::vector<Seen> Expected;
    } rows[] = {
        {"both clocks together",
         {{T0, 0}, {T0 + 2000, 2000}, {T0 + 4000, 4000}},
         {{T0, {}}, {T0 + 2000, {}}, {T0 + 4000, {}}}},
        {"set back an hour",
         {{T0, 0}, {T0 + 2000, 2000}, {T0 + 4000 - Hour, 4000}, {T0 + 6000 - Hour, 6000}},
         {{T0, {}}, {T0 + 2000, {}}, {T0 + 4000, hourBack}, {T0 + 6000, {}}}},
        {"set back twice",
         {{T0, 0}, {T0 - Hour + 2000, 2000}, {T0 - 2 * Hour + 4000, 4000}},
         {{T0, {}},
          {T0 + 2000, ClockSetBack{T0 + 2000, T0 - Hour + 2000}},
          {T0 + 4000, ClockSetBack{T0 - Hour + 4000, T0 - 2 * Hour + 4000}}}},
        {"exactly a second back is a step",
         {{T0, 0}, {T0 + 1000, 2000}},
         {{T0, {}}, {T0 + 2000, ClockSetBack{T0 + 2000, T0 + 1000}}}},
        // Less than a second: held at the latest time, with no offset left over.
        {"a moment back",
         {{T0, 0}, {T0 - 998, 1}, {T0 + 2000, 2000}},
         {{T0, {}}, {T0, {}}, {T0 + 2000, {}}}},
        {"set forward, or asleep",
         {{T0, 0}, {T0 + Hour, 2000}, {T0 + Hour + 2000, 4000}},
         {{T0, {}}, {T0 + Hour, {}}, {T0 + Hour + 2000, {}}}},
        // After a set-back the forward jump of a machine that slept shows.
        {"set back, then asleep",
         {{T0, 0}, {T0 - Hour + 2000, 2000}, {T0 + 2000, 4000}},
         {{T0, {}},
          {T0 + 2000, ClockSetBack{T0 + 2000, T0 - Hour + 2000}},
          {T0 + Hour + 2000, {}}}},
        // A new recording: only as much of the offset as keeps the order.
        {"set back, then a new recording half an hour on",
         {{T0, 0},
          {T0 - Hour + 2000, 2000},
          {T0 - Hour / 2, 0, true},
          {T0 - Hour / 2 + 2000, 2000}},
         {{T0, {}},
          {T0 + 2000, ClockSetBack{T0 + 2000, T0 - Hour + 2000}},
          {T0 + 2000, {}},
          {T0 + 4000, {}}}},
        {"set back, then a new recording two hours on",
         {{T0, 0}, {T0 - Hour + 2000, 2000}, {T0 + Hour, 0, true}, {T0 + Hour + 2000, 2000}},
         {{T0, {}},
          {T0 + 2000, ClockSetBack{T0 + 2000, T0 - Hour + 2000}},
          {T0 + Hour, {}},
          {T0 + Hour + 2000, {}}}},
        // Elapsed time that goes back is a new recording too, never a step.
        {"elapsed starts again",
         {{T0, 0}, {T0 + 2000, 2000}, {T0 + 1000, 0}},
         {{T0, {}}, {T0 + 2000, {}}, {T0 + 1000, {}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::vector<Seen> seen = Follow(row.Steps);
        ASSERT_EQ(seen.size(), row.Expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].Shown - T0, row.Expected[i].Shown - T0);
            EXPECT_EQ(seen[i].SetBack, row.Expected[i].SetBack);
        }
    }
}

TEST(RunTimeLine, WhatALogMayHoldKeepsItsSumsInRange) {
    // Elapsed seconds of twelve digits, each line an ever longer step back.
    RunTimeLine line;
    std::int64_t last = line.Read(0, 0).ShownMs;
    for (std::uint64_t i = 1; i < 20'000; ++i) {
        const std::int64_t shown = line.Read(0, i * 999'999'999'999ull / 20'000 * 1000).ShownMs;
        ASSERT_GE(shown, last) << i;
        last = shown;
    }
    EXPECT_LE(line.SetBackTotalMs(), std::int64_t{1} << 56);
    EXPECT_GT(line.SetBackTotalMs(), 0);
}

} // namespace
} // namespace kelvora
