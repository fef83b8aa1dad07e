// The history as /api/history and the live updates give it: what lies from
// `since` on, with the step and the loss in force there.
#include "trend/trend_history.h"
#include "web/history_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace kelvora {
namespace {

// Compares the JSON that HistoryJson makes of a TrendHistory with literal text, once whole and
// once from several start times. Each case fills one fixed history, passes it through Json, which
// parses the bytes back, and turns the lists into compact text for the comparison. Gap is the
// reading of a channel that gave no value; it goes in as NaN and must come out as null, since JSON
// has no NaN.
constexpr double Gap = std::numeric_limits<double>::quiet_NaN();

// A parse failure is recorded with EXPECT, so the test runs on with an empty object and its later
// comparisons fail as well.
QJsonObject Json(const TrendHistory& history, std::optional<std::int64_t> since) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(HistoryJson(history, since), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// A missing member also gives "[]", because toArray() turns anything that is not an array into an
// empty one.
QString Compact(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

// The calls go in rising time. The first loss is closed and the second stays open, so both forms
// of a loss are covered.
struct Rig {
    Rig() {
        History.SetChannels(2);
        History.SetSetPoint(1000, 20.0);
        History.AddReadings(1000, 21.5, 19.8);
        History.AddReadings(3000, 21.4, Gap);
        // Losing the link adds a row of nulls at 4000. LinkBack closes the loss but adds no row at
        // 8000.
        History.LinkLost(4000);
        History.LinkBack(8000);
        History.SetSetPoint(9000, 25.0);
        History.AddReadings(9000, 21.3, 20.1);
        // The quotes in the text check that it is escaped on its way into the JSON.
        History.AddMark(9500, TrendMarkKind::AlarmRaised, "Alarm: channel 1 \"high\"");
        History.AddMark(9600, TrendMarkKind::ProgramStep, "program step 2 of 3: hold for 3 min");
        History.LinkLost(11000);
    }
    TrendHistory History;
};

TEST(HistoryJson, EverythingWithoutSince) {
    Rig rig;
    const QJsonObject all = Json(rig.History, std::nullopt);
    EXPECT_TRUE(all.value("since").isNull());
    // The second loss at 11000 sets the latest time, not the last reading at 9000 or the last mark
    // at 9600.
    EXPECT_EQ(all.value("latest").toDouble(), 11000);
    EXPECT_EQ(all.value("channels").toInt(), 2);
    EXPECT_EQ(
        Compact(all.value("rows")),
        "[[1000,21.5,19.8],[3000,21.4,null],[4000,null,null],[9000,21.3,20.1],[11000,null,null]]");
    EXPECT_EQ(Compact(all.value("setpoints")), "[[1000,20],[9000,25]]");
    EXPECT_EQ(Compact(all.value("losses")), "[[4000,8000],[11000,null]]");
    EXPECT_EQ(Compact(all.value("alarms")), R"([[9500,"Alarm: channel 1 \"high\""]])");
    EXPECT_EQ(Compact(all.value("steps")), R"([[9600,"program step 2 of 3: hold for 3 min"]])");
}

TEST(HistoryJson, FromSinceOnWithWhatIsInForceThere) {
    Rig rig;
    struct Case {
        std::int64_t Since;
        const char* Rows;
        const char* SetPoints;
        const char* Losses;
        const char* Alarms;
    };
    // A set point step keeps its own time even when that lies before Since: from 3000 on, the step
    // of 1000 is still listed as [1000,20]. A loss stays while it reaches past Since, so
    // [4000,8000] is there at 5000 and gone at 9000. At 20000 no row is left, yet the last step
    // and the open loss remain.
    const Case cases[] = {
        {3000, "[[3000,21.4,null],[4000,null,null],[9000,21.3,20.1],[11000,null,null]]",
         "[[1000,20],[9000,25]]", "[[4000,8000],[11000,null]]",
         R"([[9500,"Alarm: channel 1 \"high\""]])"},
        // Inside a loss: it is still shaded; the step of 1000 is still in force.
        {5000, "[[9000,21.3,20.1],[11000,null,null]]", "[[1000,20],[9000,25]]",
         "[[4000,8000],[11000,null]]", R"([[9500,"Alarm: channel 1 \"high\""]])"},
        // Exactly at a step: that step, not the one before it.
        {9000, "[[9000,21.3,20.1],[11000,null,null]]", "[[9000,25]]", "[[11000,null]]",
         R"([[9500,"Alarm: channel 1 \"high\""]])"},
        {11000, "[[11000,null,null]]", "[[9000,25]]", "[[11000,null]]", "[]"},
        {20000, "[]", "[[9000,25]]", "[[11000,null]]", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Since);
        const QJsonObject part = Json(rig.History, c.Since);
        EXPECT_EQ(part.value("since").toDouble(), static_cast<double>(c.Since));
        EXPECT_EQ(Compact(part.value("rows")), c.Rows);
        EXPECT_EQ(Compact(part.value("setpoints")), c.SetPoints);
        EXPECT_EQ(Compact(part.value("losses")), c.Losses);
        EXPECT_EQ(Compact(part.value("alarms")), c.Alarms);
    }
}

TEST(HistoryJson, AnEmptyHistory) {
    TrendHistory empty;
    const QJsonObject json = Json(empty, 5);
    EXPECT_TRUE(json.value("latest").isNull());
    // One channel is the count when SetChannels was not called.
    EXPECT_EQ(json.value("channels").toInt(), 1);
    EXPECT_EQ(Compact(json.value("rows")), "[]");
    EXPECT_EQ(Compact(json.value("setpoints")), "[]");
}

} // namespace
} // namespace kelvora
