// The trend's history: bounded, in time order, and what a view of it spans.
#include "trend/trend_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvora {
namespace {

constexpr double Gap = std::numeric_limits<double>::quiet_NaN();

TEST(TrendHistory, KeepsAWeekOfExchangesEveryTwoSeconds) {
    EXPECT_GE(TrendHistory::DefaultCapacity, std::size_t{7 * 24 * 1800});
}

TEST(TrendHistory, TheOldestLeaveBeyondTheCapacityWithWhatEndedBeforeThem) {
    TrendHistory history(5);
    history.SetSetPoint(0, 20.0);
    history.AddReadings(0, 20.0, 21.0);
    history.LinkLost(1000);
    history.LinkBack(3000);
    history.SetSetPoint(3000, 25.0);
    history.AddReadings(3000, 22.0, 23.0);
    history.SetSetPoint(5000, 30.0);
    history.AddReadings(5000, 24.0, 25.0);
    history.LinkLost(6000);
    EXPECT_EQ(history.Rows().size(), 5u);
    EXPECT_EQ(history.FirstRowNumber(), 0u);

    history.AddReadings(7000, 26.0, 27.0); // the first row leaves
    ASSERT_EQ(history.Rows().size(), 5u);
    EXPECT_EQ(history.FirstRowNumber(), 1u);
    EXPECT_EQ(history.Rows().front().TimeMs, 1000); // the gap of the first loss
    EXPECT_EQ(history.LinkLosses().size(), 2u);
    EXPECT_EQ(history.SetPoints().size(), 3u);

    history.AddReadings(8000, 28.0, 29.0); // the gap leaves, and the loss it began
    history.AddReadings(9000, 30.0, 31.0); // the row at 3000 leaves
    EXPECT_EQ(history.FirstRowNumber(), 3u);
    EXPECT_EQ(history.Rows().front().TimeMs, 5000);
    ASSERT_EQ(history.LinkLosses().size(), 1u);
    EXPECT_EQ(history.LinkLosses()[0].StartMs, 6000);
    EXPECT_FALSE(history.LinkLosses()[0].EndMs);
    // The step in force at the first row stays.
    ASSERT_EQ(history.SetPoints().size(), 1u);
    EXPECT_EQ(history.SetPoints()[0].TimeMs, 5000);
    EXPECT_EQ(history.SetPoints()[0].Value, 30.0);
}

TEST(TrendHistory, ReadingsMoreThanFivePollsApartAreNotJoined) {
    // Every 2 s while polling; 10 s without a reading (a box that held the
    // run, a killed run started again) is no line between them.
    TrendHistory history;
    history.AddReadings(0, 20.0, 21.0);
    history.AddReadings(2000, 20.1, Gap);
    history.AddReadings(12'000, 20.2, 21.2); // ten seconds: still joined
    history.AddReadings(22'001, 35.0, 36.0); // a moment more: a gap first
    history.AddReadings(24'001, 35.1, 36.1);
    ASSERT_EQ(history.Rows().size(), 6u);
    const TrendRow& gap = history.Rows()[3];
    EXPECT_TRUE(std::isnan(gap.Channel1) && std::isnan(gap.Channel2));
    EXPECT_GT(gap.TimeMs, 12'000);
    EXPECT_LE(gap.TimeMs, 22'001);
    EXPECT_EQ(history.Rows()[4].Channel1, 35.0);

    // After a gap there is nothing to join.
    history.AddGap(30'000);
    history.AddReadings(90'000, 36.0, 37.0);
    EXPECT_EQ(history.Rows().size(), 8u);
}

TEST(TrendHistory, TimeNeverGoesBack) {
    TrendHistory history;
    history.AddReadings(5000, 20.0, Gap);
    history.AddReadings(4999, 21.0, Gap); // a log out of order
    history.SetSetPoint(4000, 30.0);
    history.LinkLost(3000);
    history.AddReadings(5000, 22.0, Gap); // the same time is fine
    EXPECT_EQ(history.OutOfOrder(), 3u);
    ASSERT_EQ(history.Rows().size(), 2u);
    EXPECT_EQ(history.Rows()[1].Channel1, 22.0);
    EXPECT_TRUE(history.SetPoints().empty());
    EXPECT_TRUE(history.LinkLosses().empty());
}

TEST(TrendHistory, StepsOnlyForChangesAndOneLossAtATime) {
    TrendHistory history;
    history.SetSetPoint(0, 20.0);
    history.SetSetPoint(1000, 20.0);
    history.SetSetPoint(2000, 25.0);
    EXPECT_EQ(history.SetPoints().size(), 2u);

    history.LinkBack(2500); // nothing was lost
    history.LinkLost(3000);
    history.LinkLost(4000);
    history.LinkBack(5000);
    history.LinkBack(6000);
    ASSERT_EQ(history.LinkLosses().size(), 1u);
    EXPECT_EQ(history.LinkLosses()[0].StartMs, 3000);
    EXPECT_EQ(history.LinkLosses()[0].EndMs, 5000);
    ASSERT_EQ(history.Rows().size(), 1u);
    EXPECT_TRUE(std::isnan(history.Rows()[0].Channel1) && std::isnan(history.Rows()[0].Channel2));
}

TEST(TrendHistory, TheValueRangeCoversWhatIsInViewAndTheSetPointInForce) {
    TrendHistory history;
    EXPECT_FALSE(history.ValueRange(0, 10000));
    history.SetSetPoint(0, 30.0);
    history.AddReadings(1000, 20.0, 80.0);
    history.AddReadings(2000, 22.0, Gap);
    history.AddReadings(3000, Gap, 19.0);
    history.SetSetPoint(3500, -5.0);
    history.AddReadings(4000, 21.0, 21.5);

    struct Row {
        std::int64_t From, To;
        double Lower, Upper;
    } const rows[] = {
        {0, 10000, -5.0, 80.0},    {1500, 2500, 22.0, 30.0}, // the set point from before the view
        {2500, 3200, 19.0, 30.0},  {3600, 10000, -5.0, 21.5},
        {5000, 10000, -5.0, -5.0}, // nothing read: the set point alone
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.From) + ".." + std::to_string(row.To));
        const auto span = history.ValueRange(row.From, row.To);
        ASSERT_TRUE(span);
        EXPECT_EQ(span->Lower, row.Lower);
        EXPECT_EQ(span->Upper, row.Upper);
    }
}

} // namespace
} // namespace kelvora
