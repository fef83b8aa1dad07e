#include "controller/command_frame.h"
#include "controller/text_conversion.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelvora {
namespace {

std::string Text(const std::string& frame) {
    EXPECT_EQ(frame.size(), 11u);
    EXPECT_EQ(frame.back(), '\r');
    return frame.substr(0, frame.size() - 1);
}

// The frames for a set point as the operator gives it: shown, and sent, with
// one decimal.
std::string P01(double x, bool heatCool) {
    const std::int64_t tenths = SetPointTenths(x);
    return Text(SetPointFrame(1, tenths < 0, ComputeSetPointParameters(tenths, heatCool).P01));
}
std::string P02(double x, bool heatCool) {
    const std::int64_t tenths = SetPointTenths(x);
    return Text(SetPointFrame(2, tenths < 0, ComputeSetPointParameters(tenths, heatCool).P02));
}

TEST(SetPointFrames, MatchTheModuleTableForBothModels) {
    struct Row {
        double x;
        const char* heatCoolP01;
        const char* heatCoolP02;
        const char* heaterP01;
        const char* heaterP02;
    };
    const Row rows[] = {
        {-10, "*P01A00096", "*P02A00064", "*P01A00096", "*P02A00064"},
        {-0.5, "*P01A00037", "*P02A00005", "*P01A00037", "*P02A00005"},
        {5, "*P01200000", "*P02200032", "*P01200000", "*P02200032"},
        // 53 tenths, not the 52 of a truncated binary product.
        {5.3, "*P01200035", "*P02200021", "*P01200003", "*P02200035"},
        {12.34, "*P0120007B", "*P02200067", "*P01200049", "*P0220007B"},
        {20, "*P012000C8", "*P022000B4", "*P01200096", "*P022000C8"},
        {25, "*P012000FA", "*P022000E6", "*P012000C8", "*P022000FA"},
        {25.5, "*P012000FF", "*P02200064", "*P012000CD", "*P022000FF"},
        {27.5, "*P01200113", "*P02200064", "*P01200113", "*P02200145"},
        {120, "*P012004B0", "*P02200064", "*P012004B0", "*P022004E2"},
        // Values whose binary form lies just below their decimal form.
        {24.9, "*P012000F9", "*P022000E5", "*P012000C7", "*P022000F9"},
        // Shown as 31.3 and sent as 313 tenths.
        {31.25, "*P01200139", "*P02200064", "*P01200139", "*P0220016B"},
        // Shown as -0.1.
        {-0.05, "*P01A00033", "*P02A00001", "*P01A00033", "*P02A00001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(P01(row.x, true), row.heatCoolP01);
        EXPECT_EQ(P02(row.x, true), row.heatCoolP02);
        EXPECT_EQ(P01(row.x, false), row.heaterP01);
        EXPECT_EQ(P02(row.x, false), row.heaterP02);
    }
}

TEST(SetPointFrames, ComeFromTheTenthsShownNotFromABinaryProduct) {
    // Each value's tenths are what its one-decimal text says.
    EXPECT_EQ(ComputeSetPointParameters(SetPointTenths(0.7), true).P02, 7);
    for (bool heatCool : {true, false}) {
        // 4.9 is 49 tenths: P01 is -1, sent in the "20" form.
        EXPECT_EQ(ComputeSetPointParameters(SetPointTenths(4.9), heatCool).P01, -1);
        EXPECT_EQ(P01(4.9, heatCool), "*P01200001");
        // 4.95 is shown as 5.0 (its double lies just above 4.95).
        EXPECT_EQ(ComputeSetPointParameters(SetPointTenths(4.95), heatCool).P01, 0);
    }
}

TEST(SetPointFrames, KeepTheTwentyFormBetweenZeroAndFive) {
    // P01 is negative here while x is not; the sign form follows x.
    EXPECT_EQ(P01(0, true), "*P01200032");
    EXPECT_EQ(P01(3, true), "*P01200014");
    EXPECT_EQ(P01(3, false), "*P01200014");
    EXPECT_EQ(P02(0, true), "*P02200000");
}

TEST(SetPointFrames, SendOnlyTheFirstFourOfMoreHexDigits) {
    EXPECT_EQ(Text(SetPointFrame(1, false, 0xFFFF)), "*P0120FFFF");
    EXPECT_EQ(Text(SetPointFrame(1, false, 0x12345)), "*P01201234");
    EXPECT_EQ(Text(SetPointFrame(2, true, -0xABCDE)), "*P02A0ABCD");
    EXPECT_EQ(Text(SetPointFrame(1, false, 0xA)), "*P0120000A");
}

TEST(SetPointFrames, SurviveValuesFarOutOfRange) {
    EXPECT_EQ(SetPointTenths(1e300), MaxSetPointTenths);
    EXPECT_EQ(SetPointTenths(-1e300), -MaxSetPointTenths);
    EXPECT_EQ(SetPointTenths(std::numeric_limits<double>::infinity()), MaxSetPointTenths);
    EXPECT_EQ(SetPointTenths(std::numeric_limits<double>::quiet_NaN()), 0);
    // Saturated, the frame still has its eleven bytes.
    EXPECT_EQ(P01(-1e300, false), "*P01A038D7");
}

TEST(CommandFrame, IsFiveBytesWithCarriageReturn) {
    EXPECT_EQ(CommandFrame('*', "X01"), "*X01\r");
    EXPECT_EQ(CommandFrame('#', "Z02"), "#Z02\r");
}

} // namespace
} // namespace kelvora
