#include "controller/command_frame.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

std::string Text(const std::string& frame) {
    EXPECT_EQ(frame.size(), 11u);
    EXPECT_EQ(frame.back(), '\r');
    return frame.substr(0, frame.size() - 1);
}

std::string P01(double x, bool heatCool) {
    return Text(SetPointFrame(1, x < 0, ComputeSetPointParameters(x, heatCool).P01));
}
std::string P02(double x, bool heatCool) {
    return Text(SetPointFrame(2, x < 0, ComputeSetPointParameters(x, heatCool).P02));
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
        {5.3, "*P01200034", "*P02200020", "*P01200002", "*P02200034"},
        {12.34, "*P0120007B", "*P02200067", "*P01200049", "*P0220007B"},
        {20, "*P012000C8", "*P022000B4", "*P01200096", "*P022000C8"},
        {25, "*P012000FA", "*P022000E6", "*P012000C8", "*P022000FA"},
        {25.5, "*P012000FF", "*P02200064", "*P012000CD", "*P022000FF"},
        {27.5, "*P01200113", "*P02200064", "*P01200113", "*P02200145"},
        {120, "*P012004B0", "*P02200064", "*P012004B0", "*P022004E2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(P01(row.x, true), row.heatCoolP01);
        EXPECT_EQ(P02(row.x, true), row.heatCoolP02);
        EXPECT_EQ(P01(row.x, false), row.heaterP01);
        EXPECT_EQ(P02(row.x, false), row.heaterP02);
    }
}

TEST(SetPointFrames, TruncateTheExtendedPrecisionProduct) {
    // 24.9 lies just below itself; in double precision the product would round up to 249.
    EXPECT_EQ(Tenths(24.9), 248);
    EXPECT_EQ(static_cast<std::int64_t>(24.9 * 10.0), 249);
    EXPECT_EQ(P01(24.9, true), "*P012000F8");
    EXPECT_EQ(ComputeSetPointParameters(0.7, true).P02, 6);
    EXPECT_EQ(Tenths(5.3), 52);
    // 4.9 - 5 gives -0.999..., which truncates to 0 in both models; so does 4.95.
    for (bool heatCool : {true, false}) {
        EXPECT_EQ(ComputeSetPointParameters(4.9, heatCool).P01, 0);
        EXPECT_EQ(ComputeSetPointParameters(4.95, heatCool).P01, 0);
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
    EXPECT_EQ(Tenths(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Tenths(-1e300), -std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Tenths(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(Text(SetPointFrame(1, true, Tenths(-1e300))), "*P01A07FFF");
}

TEST(CommandFrame, IsFiveBytesWithCarriageReturn) {
    EXPECT_EQ(CommandFrame('*', "X01"), "*X01\r");
    EXPECT_EQ(CommandFrame('#', "Z02"), "#Z02\r");
}

} // namespace
} // namespace kelvora
