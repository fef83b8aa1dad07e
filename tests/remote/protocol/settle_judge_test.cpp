// The settled judgement: channel 1 within the band of the set point last
// sent for the time asked, counted on readings, started again by set points,
// a lost link and new criteria.
#include "remote/protocol/settle_judge.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using namespace std::chrono_literals;

struct Event {
    // Decides which judge call the event becomes, and with it how celsius and seconds are read.
    enum class Kind { SetPoint, Reading, Open, LinkLost, Criteria } is;
    // The set point or the reading, but the width of the band for criteria. Open and LinkLost do
    // not use it.
    double celsius = 0;
    // Seconds, for a reading; the hold, for criteria.
    int seconds = 0;
    // Settled after this event.
    bool settled = false;
};

// Takes no expected result, because sending a set point must leave the judge unsettled whatever
// came before. Open and LinkLost are built the same way.
Event SetPoint(double celsius) {
    return {Event::Kind::SetPoint, celsius, 0, false};
}
Event Reading(int at, double celsius, bool settled) {
    return {Event::Kind::Reading, celsius, at, settled};
}
Event Open(int at) {
    return {Event::Kind::Open, 0, at, false};
}
Event LinkLost() {
    return {Event::Kind::LinkLost, 0, 0, false};
}
// The result is a parameter here because it depends on the values: repeating the criteria in force
// keeps a settled state, while changing them clears it.
Event Criteria(double band, int hold, bool settled) {
    return {Event::Kind::Criteria, band, hold, settled};
}

// The run starts at the first reading in the band and is measured from reading to reading. With a
// hold of 60 s, readings in the band at 0, 30 and 58 are not enough, but the one at 90 is. After
// the reading outside at 40 the run starts at 60, so 118 gives 58 s and 120 gives the full 60 s.
// With the hold cut to 10 s, the run starts at 64 and settles at 74.
TEST(SettleJudge, CountsTheTimeWithinTheBandOnReadings) {
    struct Row {
        const char* name;
        std::vector<Event> events;
    } const rows[] = {
        {"no set point sent: never settled", {Reading(0, 25.0, false), Reading(100, 25.0, false)}},
        {"settled once the readings have stood in the band for the hold",
         {SetPoint(25.0), Reading(0, 24.0, false), Reading(30, 24.5, false),
          Reading(58, 25.2, false), Reading(90, 25.4, true), Reading(92, 25.0, true)}},
        {"the band's edges count as inside (tenths in binary)",
         {SetPoint(25.0), Reading(0, 24.0, false), Reading(60, 26.0, true),
          Reading(62, 26.1, false)}},
        {"a reading outside breaks the run",
         {SetPoint(25.0), Reading(0, 25.0, false), Reading(40, 26.5, false),
          Reading(60, 25.0, false), Reading(118, 25.0, false), Reading(120, 25.0, true)}},
        {"an open sensor breaks the run",
         {SetPoint(25.0), Reading(0, 25.0, false), Reading(60, 25.0, true), Open(62),
          Reading(64, 25.0, false), Reading(124, 25.0, true)}},
        {"a new set point starts again, even the same value",
         {SetPoint(25.0), Reading(0, 25.0, false), Reading(60, 25.0, true), SetPoint(25.0),
          Reading(62, 25.0, false), Reading(122, 25.0, true)}},
        {"a lost link starts again",
         {SetPoint(25.0), Reading(0, 25.0, false), Reading(60, 25.0, true), LinkLost(),
          Reading(300, 25.0, false), Reading(360, 25.0, true)}},
        {"new criteria start again; the same ones do not",
         {SetPoint(25.0), Reading(0, 25.0, false), Reading(60, 25.0, true), Criteria(1.0, 60, true),
          Reading(62, 25.0, true), Criteria(0.5, 10, false), Reading(64, 25.0, false),
          Reading(74, 25.0, true)}},
        {"a hold of 0 settles on the first reading in the band",
         {Criteria(0.0, 0, false), SetPoint(25.0), Reading(0, 25.1, false),
          Reading(2, 25.0, true)}},
        {"time running backwards does not settle",
         {SetPoint(25.0), Reading(100, 25.0, false), Reading(20, 25.0, false)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own judge with a band of 1.0 and a hold of 60 s, which the row's
        // events may replace.
        SettleJudge judge({1.0, 60s});
        for (std::size_t i = 0; i < row.events.size(); ++i) {
            // Adds the event's index to a failure message, since one row can hold several events
            // of the same kind.
            SCOPED_TRACE(i);
            const Event& event = row.events[i];
            switch (event.is) {
            case Event::Kind::SetPoint:
                judge.OnSetPoint(event.celsius);
                break;
            case Event::Kind::Reading:
                // The time comes from the event, not from a clock, so minutes of readings are
                // judged without waiting.
                judge.OnReading(event.celsius, std::chrono::seconds(event.seconds));
                break;
            case Event::Kind::Open:
                // An open sensor is a reading without a value. It still carries its time.
                judge.OnReading(std::nullopt, std::chrono::seconds(event.seconds));
                break;
            case Event::Kind::LinkLost:
                judge.OnLinkLost();
                break;
            case Event::Kind::Criteria:
                judge.SetCriteria({event.celsius, std::chrono::seconds(event.seconds)});
                break;
            }
            // Checked after every event, not just at the end of the row, so a state that is wrong
            // only briefly fails too.
            EXPECT_EQ(judge.Settled(), event.settled);
        }
    }
}

// Settling is not simply the opposite of Settled: before the first set point there is nothing to
// settle to.
TEST(SettleJudge, SettlingMeansASetPointNotYetSettled) {
    SettleJudge judge({0.5, 0s});
    EXPECT_FALSE(judge.Settling());
    judge.OnSetPoint(30.0);
    EXPECT_TRUE(judge.Settling());
    // 30.2 lies within 0.5 of 30.0, and with a hold of 0 this one reading is enough.
    judge.OnReading(30.2, 0s);
    EXPECT_FALSE(judge.Settling());
    EXPECT_TRUE(judge.Settled());
}

} // namespace
} // namespace kelvora
