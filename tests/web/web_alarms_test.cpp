// /api/alarms in the program's own pieces, against a run on the virtual
// module and clock with its alarm engine and keeper, with real HTTP and
// WebSocket clients: the settings shown to a viewer, set with the token and
// in force at the next reading, a bad value refused with the keeper's
// sentence, and a change made elsewhere in the next live update.
#include "web/web_remote.h"

#include "alarm/alarm_engine.h"
#include "alarm/alarm_settings_json.h"
#include "alarm/alarm_settings_keeper.h"
#include "remote/support/remote_rig.h"
#include "run/support/run_rig.h"
#include "trend/live_history.h"
#include "web/support/web_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Answer = test::WebAnswer;

struct AlarmsRig {
    AlarmsRig() {
        Rig.Clock.SetUtcMs(1'797'000'000'000);
        Rig.Module.Model.Channels[0].Temperature = 23.7;
        Error = test::StartOnLoopback(Web, Home.filePath(QStringLiteral("http-token")));
        Token = test::ReadToken(Home.filePath(QStringLiteral("http-token")));
    }

    Answer Ask(const QByteArray& method, const QByteArray& body = {}, bool withToken = true,
               const QString& path = QStringLiteral("api/alarms")) {
        return test::AskWeb(Client, QUrl(Web.Url() + path), method, body,
                            withToken ? Token : QByteArray());
    }

    void Poll() {
        Rig.Loop.RunFor(2000);
        Rig.Settle();
    }

    QTemporaryDir Home;
    test::RunRig Rig;
    AlarmEngine Engine{Rig.Run, AlarmSettings{}};
    std::vector<AlarmSettings> Saved;
    AlarmSettingsKeeper Keeper{Engine, [this](const AlarmSettings& s) { Saved.push_back(s); }};
    LiveHistory History{Rig.Run};
    WebRemote Web{[this] {
        WebRemote::Setup setup{Rig.Run,
                               nullptr,
                               History.History(),
                               QStringLiteral("lab"),
                               QStringLiteral("1.7.0"),
                               [] { return QString(); }};
        setup.Alarms = &Keeper;
        return setup;
    }()};
    QNetworkAccessManager Client;
    QString Error;
    QByteArray Token;
};

TEST(WebAlarms, AHighLimitSetWithTheTokenIsInForceAndShown) {
    AlarmsRig web;
    ASSERT_EQ(web.Error, QString());
    web.Rig.Start();

    // A viewer on the loopback sees them; changing them needs the token.
    const Answer viewed = web.Ask("GET", {}, false);
    ASSERT_EQ(viewed.Status, 200);
    EXPECT_EQ(viewed.Json().value("settings").toObject(), AlarmSettingsJson(AlarmSettings{}));
    EXPECT_EQ(viewed.Json().value("active").toArray(), QJsonArray());
    const QByteArray below =
        R"({"channels": [{"channel": 1, "high": {"on": true, "celsius": 22.5}}]})";
    EXPECT_EQ(web.Ask("POST", below, false).Status, 401);
    EXPECT_TRUE(web.Saved.empty());

    const Answer set = web.Ask("POST", below);
    ASSERT_EQ(set.Status, 200) << set.Body.toStdString();
    AlarmSettings expected;
    expected.Channels[0].HighOn = true;
    expected.Channels[0].High = 22.5;
    EXPECT_EQ(web.Engine.Settings(), expected);
    EXPECT_EQ(set.Json().value("settings").toObject(), AlarmSettingsJson(expected));
    ASSERT_EQ(web.Saved.size(), 1u);

    // Raised at the next reading: in the answer of GET and in the state.
    web.Poll();
    const QJsonArray active = web.Ask("GET").Json().value("active").toArray();
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active.at(0).toObject().value("alarm").toString(), "HIGH1");
    const QJsonObject state = web.Ask("GET", {}, false, QStringLiteral("api/state")).Json();
    EXPECT_EQ(state.value("alarms").toArray(), active);
    EXPECT_EQ(state.value("alarmSettings").toObject(), AlarmSettingsJson(expected));
}

TEST(WebAlarms, ABadValueIsRefusedWithTheKeepersSentenceAndChangesNothing) {
    AlarmsRig web;
    web.Rig.Start();
    ASSERT_EQ(
        web.Ask("POST", R"({"channels": [{"channel": 1, "low": {"on": true, "celsius": 20}}]})")
            .Status,
        200);
    const AlarmSettings before = web.Engine.Settings();
    AlarmSettingsChange crossing;
    crossing.Channels[0].High = 10.0;
    crossing.Channels[0].HighOn = true;
    const std::string sentence = ApplyAlarmChange(before, crossing).Problem;
    ASSERT_FALSE(sentence.empty());

    struct Row {
        QByteArray Body;
        int Status;
        std::string Error;
    } const rows[] = {
        {R"({"channels": [{"channel": 1, "high": {"on": true, "celsius": 10}}]})", 409, sentence},
        {R"({"hysteresis": 60})", 400,
         "The hysteresis must be from 0.0 to 50.0 \u00B0C, not 60.0 \u00B0C."},
        {R"({"reached": {"seconds": 2.5}})", 400,
         "The time of the set-point-reached alarm must be a whole number of seconds, not 2.5 s."},
        {R"({"linkLost": "on"})", 400, "\"linkLost\" is not true or false"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Body.toStdString());
        const Answer refused = web.Ask("POST", row.Body);
        EXPECT_EQ(refused.Status, row.Status);
        EXPECT_EQ(refused.Json().value("error").toString().toStdString(), row.Error);
    }
    EXPECT_EQ(web.Engine.Settings(), before);
    EXPECT_EQ(web.Saved.size(), 1u);
    EXPECT_EQ(web.Ask("PUT", "{}").Status, 405);
}

TEST(WebAlarms, AChangeMadeElsewhereReachesThePageInTheNextUpdate) {
    AlarmsRig web;
    web.Rig.Start();
    QWebSocket page;
    std::vector<QJsonObject> messages;
    QObject::connect(&page, &QWebSocket::connected, [&] { page.sendTextMessage("{}"); });
    QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString& message) {
        messages.push_back(QJsonDocument::fromJson(message.toUtf8()).object());
    });
    QString url = web.Web.Url();
    page.open(
        QUrl(url.replace(QStringLiteral("http:"), QStringLiteral("ws:")) + QStringLiteral("ws")));
    ASSERT_TRUE(test::PumpUntil([&] { return !messages.empty(); }));
    const QJsonObject hello = messages.front();
    EXPECT_EQ(hello.value("state").toObject().value("alarmSettings").toObject(),
              AlarmSettingsJson(AlarmSettings{}));

    // As the dialog would: through the keeper, not the web.
    AlarmSettingsChange change;
    change.LinkLostOn = false;
    ASSERT_TRUE(web.Keeper.Change(change).Settings);
    const auto shows = [&] {
        for (const QJsonObject& message : messages)
            if (message.value("type") == "update" && message.value("state")
                                                             .toObject()
                                                             .value("alarmSettings")
                                                             .toObject()
                                                             .value("linkLost") == false)
                return true;
        return false;
    };
    EXPECT_TRUE(test::PumpUntil(shows));
}

} // namespace
} // namespace kelvora
