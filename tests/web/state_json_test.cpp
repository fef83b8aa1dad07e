// The state made over and over for one run: each change of the snapshot or
// the extras changes exactly its members, and the state is always the one
// StateJson makes afresh.
#include "web/state_json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace kelvora {
namespace {

TimedReading At(int channel, double celsius, std::int64_t utcMs) {
    Reading reading;
    reading.Channel = channel;
    reading.Celsius = celsius;
    reading.Fresh = true;
    return TimedReading{reading, utcMs, 0};
}

struct Rig {
    Rig() {
        Run.Link = LinkState::Running;
        Run.Caption = "Kelvora    Heat/Cool Module.";
        Run.Model = "Heat/Cool Module";
        Run.HeatCool = true;
        Run.Serial = "S9040401";
        Run.Channels = 2;
        Run.Limits = SetPointLimits{-200, 1000};
        Run.Readings = {At(1, 21.5, 1'000), At(2, 19.8, 1'000)};
        Run.SetPointTenths = 200;
        Run.SetPointUtcMs = 900;
        Run.Program.State = ProgramPlace::Phase::Running;
        Run.Program.FileName = "heat.json";
        Run.Program.Step = 1;
        Run.Program.Steps = 3;
        Extras.Name = QStringLiteral("lab");
        Extras.Version = QStringLiteral("1.7.0");
        Extras.NowMs = 1'000;
    }
    RunSnapshot Run;
    StateExtras Extras;
};

TEST(StateMaker, EachChangeChangesItsMembersAndTheStateIsStateJsons) {
    Rig rig;
    StateMaker maker;
    EXPECT_EQ(maker.Make(rig.Run, rig.Extras), StateJson(rig.Run, rig.Extras));
    EXPECT_FALSE(maker.Changes().has_value()); // the first: all of it
    maker.Make(rig.Run, rig.Extras);
    ASSERT_TRUE(maker.Changes().has_value());
    EXPECT_TRUE(maker.Changes()->isEmpty());

    struct Case {
        const char* Name;
        std::function<void(Rig&)> Change;
        QStringList Members;
    };
    const Case cases[] = {
        {"a poll",
         [](Rig& r) {
             r.Extras.NowMs = 3'000;
             r.Run.Readings = {At(1, 21.6, 3'000), At(2, 19.8, 3'000)};
             ++r.Run.Counters.Readings;
         },
         {"counters", "readings", "time"}},
        {"an open sensor",
         [](Rig& r) { r.Run.Readings[1]->Value.SensorOpen = true; },
         {"readings"}},
        {"the program's next step", [](Rig& r) { r.Run.Program.Step = 2; }, {"program"}},
        {"the program's time left", [](Rig& r) { r.Run.Program.StepLeftMs = 60'000; }, {"program"}},
        {"an alarm",
         [](Rig& r) {
             r.Run.Alarms.push_back({"HIGH1", "Alarm: too hot"});
         },
         {"alarms"}},
        {"its text", [](Rig& r) { r.Run.Alarms[0].Text = "Alarm: hotter"; }, {"alarms"}},
        {"the limits", [](Rig& r) { r.Run.Limits->MaximumTenths = 900; }, {"limits"}},
        {"no limits", [](Rig& r) { r.Run.Limits.reset(); }, {"limits"}},
        {"a set point",
         [](Rig& r) {
             r.Run.SetPointTenths = 305;
             r.Run.SetPointUtcMs = 4'000;
         },
         {"setpoint", "setpointTime"}},
        {"the link lost",
         [](Rig& r) {
             r.Run.Link = LinkState::Disconnected;
             r.Run.LostSinceUtcMs = 5'000;
             r.Run.Readings = {};
         },
         {"link", "linkText", "lostSince", "readings"}},
        {"a request",
         [](Rig& r) {
             r.Extras.Requests.append(QJsonObject{{QStringLiteral("ticket"), 7}});
         },
         {"requests"}},
        {"the caption and a log",
         [](Rig& r) {
             r.Run.Caption = "Kelvora    Heater Module.";
             r.Extras.Log = true;
         },
         {"caption", "log"}},
        {"nothing", [](Rig&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change(rig);
        const QJsonObject made = maker.Make(rig.Run, rig.Extras);
        const QJsonObject fresh = StateJson(rig.Run, rig.Extras);
        EXPECT_EQ(made, fresh) << QJsonDocument(made).toJson().toStdString();
        ASSERT_TRUE(maker.Changes().has_value());
        EXPECT_EQ(maker.Changes()->keys(), c.Members);
        for (const QString& member : c.Members)
            EXPECT_EQ(maker.Changes()->value(member), fresh.value(member)) << member.toStdString();
    }
    EXPECT_FALSE(StateJson(rig.Run, rig.Extras).contains(QStringLiteral("control")));
    rig.Extras.Control = true;
    EXPECT_TRUE(StateJson(rig.Run, rig.Extras).value(QStringLiteral("control")).toBool());
}

} // namespace
} // namespace kelvora
