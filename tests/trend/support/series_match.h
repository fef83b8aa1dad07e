/*
 * Checks two trend histories against each other, series by series, and reports differences as
 * gtest failures. Each series is first held to the same length and then compared entry by entry,
 * so the order of entries counts as well as their content. Channel values go through a comparison
 * that lets two gaps match.
 */
#pragma once

#include "trend/trend_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelvora::test {

// A gap is a NaN, and NaN never equals itself, so a plain == would fail two histories with the
// same gap. A gap against a number is still a mismatch.
inline bool SameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Two histories hold the same series: rows, set-point steps, losses, marks
// and the wall clock set back.
inline void ExpectSameSeries(const TrendHistory& actual, const TrendHistory& expected) {
    // A fatal check, as the loop below indexes both histories by the actual one's size. It leaves
    // this helper but not the test that called it.
    ASSERT_EQ(actual.Rows().size(), expected.Rows().size());
    for (std::size_t i = 0; i < actual.Rows().size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const TrendRow& a = actual.Rows()[i];
        const TrendRow& e = expected.Rows()[i];
        EXPECT_EQ(a.TimeMs, e.TimeMs);
        EXPECT_TRUE(SameValue(a.Channel1, e.Channel1)) << a.Channel1 << " vs " << e.Channel1;
        EXPECT_TRUE(SameValue(a.Channel2, e.Channel2)) << a.Channel2 << " vs " << e.Channel2;
    }
    ASSERT_EQ(actual.SetPoints().size(), expected.SetPoints().size());
    for (std::size_t i = 0; i < actual.SetPoints().size(); ++i) {
        EXPECT_EQ(actual.SetPoints()[i].TimeMs, expected.SetPoints()[i].TimeMs);
        EXPECT_EQ(actual.SetPoints()[i].Value, expected.SetPoints()[i].Value);
    }
    ASSERT_EQ(actual.LinkLosses().size(), expected.LinkLosses().size());
    for (std::size_t i = 0; i < actual.LinkLosses().size(); ++i) {
        EXPECT_EQ(actual.LinkLosses()[i].StartMs, expected.LinkLosses()[i].StartMs);
        // EndMs may be empty: a loss still open matches only another open one.
        EXPECT_EQ(actual.LinkLosses()[i].EndMs, expected.LinkLosses()[i].EndMs);
    }
    ASSERT_EQ(actual.Marks().size(), expected.Marks().size());
    for (std::size_t i = 0; i < actual.Marks().size(); ++i) {
        SCOPED_TRACE("mark " + std::to_string(i));
        EXPECT_EQ(actual.Marks()[i].TimeMs, expected.Marks()[i].TimeMs);
        EXPECT_EQ(actual.Marks()[i].Kind, expected.Marks()[i].Kind);
        EXPECT_EQ(actual.Marks()[i].Text, expected.Marks()[i].Text);
    }
    ASSERT_EQ(actual.ClockSetBacks().size(), expected.ClockSetBacks().size());
    for (std::size_t i = 0; i < actual.ClockSetBacks().size(); ++i) {
        SCOPED_TRACE("clock set back " + std::to_string(i));
        EXPECT_EQ(actual.ClockSetBacks()[i].TimeMs, expected.ClockSetBacks()[i].TimeMs);
        EXPECT_EQ(actual.ClockSetBacks()[i].SetBackMs, expected.ClockSetBacks()[i].SetBackMs);
        EXPECT_EQ(actual.ClockSetBacks()[i].Text, expected.ClockSetBacks()[i].Text);
    }
}

} // namespace kelvora::test
