// Thinning a line to pixel columns without losing its gaps or extremes.
#include "trend/column_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kelvora {
namespace {

// NaN marks a gap. It is unequal even to itself, so the checks go through std::isnan or Text, not
// ==.
constexpr double Gap = std::numeric_limits<double>::quiet_NaN();

// "key:value" of each point, "key:-" for a gap.
std::string Text(const QVector<QCPGraphData>& points) {
    std::string text;
    for (const QCPGraphData& point : points) {
        if (!text.empty())
            text += ' ';
        // The casts cut off decimals, so rows need whole keys and values to be told apart; NaN is
        // tested first because casting it to int is undefined.
        text += std::to_string(static_cast<int>(point.key)) + ":" +
                (std::isnan(point.value) ? std::string("-")
                                         : std::to_string(static_cast<int>(point.value)));
    }
    return text;
}

TEST(ColumnSampling, KeepsEachColumnsFirstExtremesLastAndEveryGap) {
    // In the first row the column keeps 5 (first), 1 (lowest), 9 (highest) and 4 (last), and drops
    // only the 3 at key 2. A point with two roles appears once: 1, 3, 2, 9 gives just keys 0 and
    // 3.
    struct Row {
        const char* Name;
        QVector<double> Values; // at keys 0, 1, 2, ...
        double Width;
        const char* Expected;
    } const rows[] = {
        {"one column: first, lowest, highest, last", {5, 1, 3, 9, 4}, 10, "0:5 1:1 3:9 4:4"},
        {"the highest before the lowest", {5, 9, 3, 1, 4}, 10, "0:5 1:9 3:1 4:4"},
        {"extremes that are the first and last", {1, 3, 2, 9}, 10, "0:1 3:9"},
        {"a gap inside a column splits it and stays", {5, 7, Gap, 6, 4}, 10, "0:5 1:7 2:- 3:6 4:4"},
        {"gaps at the ends and one after another",
         {Gap, 5, Gap, Gap, 6},
         10,
         "0:- 1:5 2:- 3:- 4:6"},
        {"columns of two keys", {1, 2, 3, 4, 5}, 2, "0:1 1:2 2:3 3:4 4:5"},
        {"columns of three keys", {1, 8, 3, 4, 0, 6, 7}, 3, "0:1 1:8 2:3 3:4 4:0 5:6 6:7"},
        {"a flat column is its first and last", {2, 2, 2, 2}, 10, "0:2 3:2"},
        {"nothing", {}, 10, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QVector<QCPGraphData> points;
        for (qsizetype i = 0; i < row.Values.size(); ++i)
            points.append(QCPGraphData(static_cast<double>(i), row.Values[i]));
        QVector<QCPGraphData> line;
        SampleColumns(points.constData(), points.constData() + points.size(), row.Width, line);
        EXPECT_EQ(Text(line), row.Expected);
    }
}

// 302,400 points 2 s apart span 604,800 s, so each column is 504 s wide and takes in about 252
// points.
TEST(ColumnSampling, AWeekOfPointsBecomesAFewPerColumn) {
    QVector<QCPGraphData> points;
    for (int i = 0; i < 302'400; ++i)
        points.append(QCPGraphData(i * 2.0, i % 2 == 0 ? 20.0 : 21.0));
    points[150'000].value = Gap;
    QVector<QCPGraphData> line;
    // 1200 columns across the week.
    SampleColumns(points.constData(), points.constData() + points.size(), 302'400 * 2.0 / 1200,
                  line);
    // Four points for each of 1200 columns, four more because the gap can split one column in two,
    // and the gap itself: 4805 at most.
    EXPECT_LE(line.size(), 4 * 1201 + 1);
    int gaps = 0;
    for (const QCPGraphData& point : line)
        gaps += std::isnan(point.value) ? 1 : 0;
    // The size bound alone would also pass if the gap were thinned away or doubled.
    EXPECT_EQ(gaps, 1);
}

} // namespace
} // namespace kelvora
