// /metrics in Prometheus' text format, from snapshots of a run.
#include "web/metrics_text.h"

#include <gtest/gtest.h>

#include <functional>

#include <sstream>
#include <string>

namespace kelvora {
namespace {

// Checks the metrics text on snapshots built by hand, so no run or server is needed. Running gives
// a complete, healthy snapshot; a test changes a copy of it and renders that with MetricsText.
// Samples then drops the comment lines, Has looks for a whole line and HasSeries for the start of
// one, which suits series that must be absent. The last test puts MetricsCache in front and
// compares its bytes with a fresh rendering.
TimedReading Measured(int channel, double celsius) {
    Reading reading;
    reading.Channel = channel;
    reading.Celsius = celsius;
    reading.Fresh = true;
    return {reading, 1000, 1};
}

RunSnapshot Running() {
    RunSnapshot run;
    run.Link = LinkState::Running;
    run.Model = "Heat/Cool Module";
    run.Serial = "S9040401";
    run.Channels = 2;
    // Limits and set point are in tenths of a degree: -200 is shown as -20.0, and 253 below as
    // 25.3.
    run.Limits = SetPointLimits{-200, 1000};
    // -3.25 lies exactly halfway between two tenths and is expected as -3.3, so halves round away
    // from zero.
    run.Readings = {Measured(1, 21.5), Measured(2, -3.25)};
    run.SetPointTenths = 253;
    // In order: readings, exchange failures, reconnects.
    run.Counters = {42, 3, 1};
    return run;
}

// The samples, one "series value" line each, without the comments.
std::vector<std::string> Samples(const std::string& text) {
    std::vector<std::string> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            samples.push_back(line);
    return samples;
}

// The whole line must match, so "kelvora_up 1" is not found in "kelvora_up 10".
bool Has(const std::vector<std::string>& samples, const std::string& sample) {
    return std::find(samples.begin(), samples.end(), sample) != samples.end();
}

bool HasSeries(const std::vector<std::string>& samples, const std::string& prefix) {
    // rfind from position 0 can match only at the start, so this is a test for a prefix and does
    // not search the rest of the line.
    return std::any_of(samples.begin(), samples.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

TEST(MetricsText, ARunningModule) {
    const std::string text = MetricsText(Running(), {"lab-2", "1.7.0"});
    const auto samples = Samples(text);
    // Zeros are expected as well as ones: a state the link is not in and an alarm that is not
    // active still have their series.
    for (
        const char* expected : {
            R"(kelvora_info{name="lab-2",model="Heat/Cool Module",serial="S9040401",version="1.7.0"} 1)",
            "kelvora_up 1",
            R"(kelvora_link_state{state="RUNNING"} 1)",
            R"(kelvora_link_state{state="DISCONNECTED"} 0)",
            R"(kelvora_temperature_celsius{channel="1"} 21.5)",
            R"(kelvora_temperature_celsius{channel="2"} -3.3)",
            R"(kelvora_sensor_open{channel="2"} 0)",
            "kelvora_setpoint_celsius 25.3",
            R"(kelvora_setpoint_limit_celsius{bound="lower"} -20.0)",
            R"(kelvora_setpoint_limit_celsius{bound="upper"} 100.0)",
            R"(kelvora_alarm_active{alarm="HIGH2"} 0)",
            "kelvora_program_running 0",
            "kelvora_program_step 0",
            "kelvora_readings_total 42",
            "kelvora_exchange_failures_total 3",
            "kelvora_reconnects_total 1",
        })
        EXPECT_TRUE(Has(samples, expected)) << expected << "\n" << text;
    EXPECT_NE(text.find("# TYPE kelvora_readings_total counter\n"), std::string::npos);
    EXPECT_NE(text.find("# TYPE kelvora_temperature_celsius gauge\n"), std::string::npos);
    // Each family's HELP and TYPE once.
    EXPECT_EQ(text.find("# TYPE kelvora_up"), text.rfind("# TYPE kelvora_up"));
}

TEST(MetricsText, NoTemperatureWithoutAFreshMeasurement) {
    RunSnapshot run = Running();
    // Celsius keeps its 21.5 here, so the text must leave it out because of the open sensor and
    // not for lack of a number. Channel 2 does the same with a stale reading.
    run.Readings[0]->Value.SensorOpen = true;
    run.Readings[1]->Value.Fresh = false;
    auto samples = Samples(MetricsText(run, {"", "1.7.0"}));
    EXPECT_FALSE(HasSeries(samples, "kelvora_temperature_celsius"));
    EXPECT_TRUE(Has(samples, R"(kelvora_sensor_open{channel="1"} 1)"));
    EXPECT_TRUE(Has(samples, R"(kelvora_sensor_open{channel="2"} 0)"));

    // The module gone: not up, one state, nothing measured, nothing unknown made up.
    RunSnapshot gone;
    // Limits, set point and readings stay unset in this snapshot, and each of them must be missing
    // from the text instead of showing as zero.
    gone.Link = LinkState::Disconnected;
    gone.Channels = 1;
    samples = Samples(MetricsText(gone, {"", "1.7.0"}));
    EXPECT_TRUE(Has(samples, "kelvora_up 0"));
    // The value ends the line, so this counts the link states set to 1; there must be exactly one.
    EXPECT_EQ(std::count_if(samples.begin(), samples.end(),
                            [](const std::string& s) {
                                return s.rfind("kelvora_link_state", 0) == 0 && s.back() == '1';
                            }),
              1);
    EXPECT_TRUE(Has(samples, R"(kelvora_link_state{state="DISCONNECTED"} 1)"));
    // With the module gone even an inactive alarm has no series, where a running module shows it
    // as 0. The prefix stops after the closing quote and so matches either value.
    for (const char* absent :
         {"kelvora_temperature_celsius", "kelvora_setpoint_celsius",
          "kelvora_setpoint_limit_celsius", R"(kelvora_alarm_active{alarm="HIGH2")"})
        EXPECT_FALSE(HasSeries(samples, absent)) << absent;
}

TEST(MetricsText, AlarmsProgramAndLabelsFromOutside) {
    RunSnapshot run = Running();
    // The second name is not one of the usual alarms: it still gets a series, with its quote
    // escaped.
    run.Alarms = {{"HIGH1", "too hot"}, {"ODD\"ONE", "?"}};
    run.Program.State = ProgramPlace::Phase::Running;
    run.Program.Step = 3;
    // USB strings are the module's to say: escaped, and nothing breaks a line.
    run.Model = "Heat\\Cool \"Mk2\"\nX\x01";
    // Expected of the model: the backslash is doubled, quotes get a backslash, the line break
    // becomes the two characters \n, and the control byte 0x01 turns into a question mark. A raw
    // line break would cut the sample in two.
    const auto samples = Samples(MetricsText(run, {"a\"b", "1.7.0"}));
    EXPECT_TRUE(Has(samples, R"(kelvora_alarm_active{alarm="HIGH1"} 1)"));
    EXPECT_TRUE(Has(samples, R"(kelvora_alarm_active{alarm="LOW1"} 0)"));
    EXPECT_TRUE(Has(samples, R"(kelvora_alarm_active{alarm="ODD\"ONE"} 1)"));
    EXPECT_TRUE(Has(samples, "kelvora_program_running 1"));
    EXPECT_TRUE(Has(samples, "kelvora_program_step 3"));
    EXPECT_TRUE(Has(
        samples,
        R"(kelvora_info{name="a\"b",model="Heat\\Cool \"Mk2\"\nX?",serial="S9040401",version="1.7.0"} 1)"));
}

TEST(MetricsCache, EveryChangeTheTextShowsIsServedAndNothingElseBuildsItAgain) {
    const MetricsInfo info{"lab-2", "1.7.0"};
    // Make may change the snapshot or the info, so the run's name fits in the same table as the
    // rest.
    struct Change {
        const char* Name;
        std::function<void(RunSnapshot&, MetricsInfo&)> Make;
    };
    // Each entry alters one thing the text shows. A field the cache failed to compare would make
    // it serve the old text for that entry.
    const Change shown[] = {
        {"a temperature", [](RunSnapshot& r, MetricsInfo&) { r.Readings[1] = Measured(2, 4.0); }},
        {"a reading gone stale",
         [](RunSnapshot& r, MetricsInfo&) { r.Readings[0]->Value.Fresh = false; }},
        {"an open sensor",
         [](RunSnapshot& r, MetricsInfo&) { r.Readings[1]->Value.SensorOpen = true; }},
        {"the link", [](RunSnapshot& r, MetricsInfo&) { r.Link = LinkState::Disconnected; }},
        {"the set point", [](RunSnapshot& r, MetricsInfo&) { r.SetPointTenths = 254; }},
        {"a limit", [](RunSnapshot& r, MetricsInfo&) { r.Limits->MaximumTenths = 999; }},
        {"no limits", [](RunSnapshot& r, MetricsInfo&) { r.Limits.reset(); }},
        {"an alarm",
         [](RunSnapshot& r, MetricsInfo&) {
             r.Alarms = {{"LOW2", "cold"}};
         }},
        {"the program",
         [](RunSnapshot& r, MetricsInfo&) {
             r.Program.State = ProgramPlace::Phase::Running;
             r.Program.Step = 2;
         }},
        {"a counter", [](RunSnapshot& r, MetricsInfo&) { ++r.Counters.Readings; }},
        {"the failures", [](RunSnapshot& r, MetricsInfo&) { ++r.Counters.ExchangeFailures; }},
        {"the reconnects", [](RunSnapshot& r, MetricsInfo&) { ++r.Counters.Reconnects; }},
        {"the channels", [](RunSnapshot& r, MetricsInfo&) { r.Channels = 1; }},
        {"the model", [](RunSnapshot& r, MetricsInfo&) { r.Model = "Heater"; }},
        {"the serial number", [](RunSnapshot& r, MetricsInfo&) { r.Serial = "S9040402"; }},
        {"the run's name", [](RunSnapshot&, MetricsInfo& i) { i.Name = "lab-3"; }},
    };
    for (const Change& change : shown) {
        SCOPED_TRACE(change.Name);
        // A new cache for each change, so that it holds the unchanged text and nothing from an
        // earlier entry.
        MetricsCache cache;
        const QByteArray before = cache.Text(Running(), info);
        RunSnapshot run = Running();
        MetricsInfo changedInfo = info;
        change.Make(run, changedInfo);
        const QByteArray after = cache.Text(run, changedInfo);
        // Compared with a text made afresh, which shows up a stale answer; the next check proves
        // that the change is visible in the text at all.
        EXPECT_EQ(after.toStdString(), MetricsText(run, changedInfo));
        EXPECT_NE(after, before);
    }

    // What the text does not show leaves the bytes as they were, not made again.
    const Change unseen[] = {
        {"the time of a reading",
         [](RunSnapshot& r, MetricsInfo&) {
             // Both times move on by two seconds while the values stay, as when a poll measures
             // the same again.
             r.Readings[0]->UtcMs += 2000;
             r.Readings[0]->Tick += 2000;
         }},
        {"the caption", [](RunSnapshot& r, MetricsInfo&) { r.Caption = "Kelvora"; }},
        {"an alarm's sentence",
         [](RunSnapshot& r, MetricsInfo&) {
             r.Alarms = {{"HIGH1", "hotter"}};
         }},
        {"the program's step text", [](RunSnapshot& r, MetricsInfo&) { r.Program.StepText = "x"; }},
    };
    for (const Change& change : unseen) {
        SCOPED_TRACE(change.Name);
        MetricsCache cache;
        RunSnapshot run = Running();
        // HIGH1 is already active before the change, so the entry that sets it again differs only
        // in its sentence.
        run.Alarms = {{"HIGH1", "hot"}};
        const QByteArray before = cache.Text(run, info);
        MetricsInfo sameInfo = info;
        change.Make(run, sameInfo);
        const QByteArray after = cache.Text(run, sameInfo);
        EXPECT_EQ(after.toStdString(), MetricsText(run, info));
        // Equal pointers mean the very same buffer, so the cache handed out its bytes again and
        // did not build an equal text. The copy in "before" keeps that buffer alive, so its
        // address cannot have been reused.
        EXPECT_EQ(after.constData(), before.constData());
    }
}

} // namespace
} // namespace kelvora
