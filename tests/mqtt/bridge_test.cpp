// The bridge between a run on the virtual module and a real mosquitto
// broker of the test's own: retained state for late subscribers, readings
// per exchange, set points from the broker through the run's Set action,
// refusals on the error topic, a broker that goes away and comes back, and
// a password that never shows in a log. The run waits on virtual time; the
// network is real, so every check on the broker is a bounded wait.
#include "alarm/alarm_engine.h"
#include "alarm/alarm_settings_json.h"
#include "alarm/alarm_settings_keeper.h"
#include "mqtt/alarm_settings_publisher.h"
#include "mqtt/mqtt_bridge.h"
#include "run/support/run_rig.h"
#include "support/broker.h"
#include "support/probe_client.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace kelvora {
namespace {

using test::Broker;
using test::ProbeClient;
using test::RunRig;
using test::WaitUntil;

MqttSettings SettingsFor(int port, const std::string& user = {},
                         std::optional<std::string> password = std::nullopt) {
    MqttSettings settings;
    settings.Broker.Host = "127.0.0.1";
    settings.Broker.Port = static_cast<std::uint16_t>(port);
    settings.Broker.User = user;
    settings.Password = std::move(password);
    settings.Name = "lab3";
    settings.Version = "1.7.0";
    return settings;
}

class MqttBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Broker::Installed())
            << "mosquitto is not installed: run scripts/install-deps.sh";
    }

    // A run with its bridge, started up with 20.0 and connected.
    void StartRun(Broker& broker) {
        bridge = std::make_unique<MqttBridge>(rig.Run, SettingsFor(broker.Port));
        bridge->Start();
        rig.Start(20.0);
        ASSERT_TRUE(WaitUntil([&] { return bridge->Connected(); }));
    }

    RunRig rig;
    test::PumpingVirtualTime pumping{[this] {
        if (rig.Run.Busy())
            rig.Loop.RunFor(10);
    }};
    std::unique_ptr<MqttBridge> bridge;
    const MqttTopics topics{"lab3"};
    const std::vector<std::string> discoveryTopics{
        "homeassistant/climate/kelvora_lab3/controller/config",
        "homeassistant/sensor/kelvora_lab3/channel1/config",
        "homeassistant/sensor/kelvora_lab3/channel2/config"};

    // The retained state a subscriber finds on connecting, and that it is retained.
    void ExpectRetainedState(const ProbeClient& probe, const std::string& state) {
        const std::pair<std::string, std::string> expected[] = {
            {topics.Availability, "online"}, {topics.State, state},
            {topics.SetPoint, "20.0"},       {topics.Limits, "{\"min\":-20.0,\"max\":100.0}"},
            {topics.Mode, "auto"},
        };
        for (const auto& [topic, payload] : expected) {
            SCOPED_TRACE(topic);
            const ProbeClient::Message* message = probe.LastMessage(topic);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->Payload, payload);
            EXPECT_TRUE(message->Retained);
        }
        for (const std::string& topic : discoveryTopics) {
            SCOPED_TRACE(topic);
            const ProbeClient::Message* message = probe.LastMessage(topic);
            ASSERT_NE(message, nullptr);
            EXPECT_TRUE(message->Retained);
            EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(message->Payload))
                             .object()
                             .isEmpty());
        }
    }
};

TEST_F(MqttBridgeTest, ALateSubscriberFindsTheRetainedStateAndOnlyNewReadings) {
    Broker broker;
    ProbeClient early(broker.Port);
    ASSERT_TRUE(early.Connected);
    StartRun(broker);
    // Once the early subscriber has seen the last of the state, the broker holds all of it.
    ASSERT_TRUE(early.WaitFor(topics.Availability, "online"));
    rig.Loop.RunFor(2000);
    rig.Settle();
    ASSERT_TRUE(early.WaitFor(topics.Temperature(1), "21.5"));
    ASSERT_TRUE(early.WaitFor(topics.Temperature(2), "21.5"));
    // The start-up's readings come before the run says it is running.
    ASSERT_TRUE(early.WaitFor(topics.State, "RUNNING"));

    ProbeClient late(broker.Port);
    ASSERT_TRUE(late.Connected);
    ASSERT_TRUE(WaitUntil([&] { return late.LastMessage(discoveryTopics.back()) != nullptr; },
                          10'000, late.Pump()));
    ExpectRetainedState(late, "RUNNING");
    const QJsonObject climate =
        QJsonDocument::fromJson(QByteArray::fromStdString(*late.Last(discoveryTopics[0]))).object();
    EXPECT_EQ(climate[QStringLiteral("max_temp")].toDouble(), 100.0);
    // Readings are news of the moment, not state.
    EXPECT_FALSE(late.LastMessage(topics.Temperature(1)));

    const std::size_t from = late.Messages.size();
    rig.Module.Model.Channels[1].SensorOpen = true;
    rig.Loop.RunFor(2000);
    rig.Settle();
    ASSERT_TRUE(late.WaitFor(topics.Temperature(2), "OPEN", from));
    ASSERT_TRUE(late.WaitFor(topics.Temperature(1), "21.5", from));
    EXPECT_FALSE(late.LastMessage(topics.Temperature(1))->Retained);

    // Closing says goodbye in the availability topic.
    rig.Run.RequestClose();
    ASSERT_TRUE(late.WaitFor(topics.State, "CLOSED", from));
    bridge.reset();
    ASSERT_TRUE(late.WaitFor(topics.Availability, "offline", from));
}

TEST_F(MqttBridgeTest, TheActiveAlarmsAreRetainedOnTheAlarmTopic) {
    Broker broker;
    ProbeClient probe(broker.Port);
    ASSERT_TRUE(probe.Connected);
    AlarmSettings settings;
    settings.Channels[0].HighOn = true;
    settings.Channels[0].High = 30.0;
    AlarmEngine alarms(rig.Run, settings);
    bridge = std::make_unique<MqttBridge>(rig.Run, SettingsFor(broker.Port));
    bridge->Start();
    rig.Start(20.0);
    const std::string none = R"({"active":[]})";
    ASSERT_TRUE(probe.WaitFor(topics.Alarm, none));

    const std::size_t from = probe.Messages.size();
    rig.Module.Model.Channels[0].Temperature = 31.0;
    rig.Loop.RunFor(2000);
    rig.Settle();
    const std::string high = "{\"active\":[{\"alarm\":\"HIGH1\",\"text\":\"Alarm: channel 1 is "
                             "above its high limit of 30.0 \u00B0C (31.0 \u00B0C).\"}]}";
    ASSERT_TRUE(probe.WaitFor(topics.Alarm, high, from));
    ProbeClient late(broker.Port);
    ASSERT_TRUE(late.WaitFor(topics.Alarm, high));
    EXPECT_TRUE(late.LastMessage(topics.Alarm)->Retained);

    rig.Module.Model.Channels[0].Temperature = 20.0;
    rig.Loop.RunFor(2000);
    rig.Settle();
    ASSERT_TRUE(late.WaitFor(topics.Alarm, none));
    bridge.reset();
}

TEST_F(MqttBridgeTest, TheAlarmSettingsAreRetainedAndFollowEveryChange) {
    Broker broker;
    AlarmEngine alarms(rig.Run, AlarmSettings{});
    AlarmSettingsKeeper keeper(alarms, nullptr);
    bridge = std::make_unique<MqttBridge>(rig.Run, SettingsFor(broker.Port));
    auto publisher = std::make_unique<AlarmSettingsPublisher>(keeper, *bridge);
    bridge->Start();
    rig.Start(20.0);
    const auto payload = [](const AlarmSettings& settings) {
        return QJsonDocument(AlarmSettingsJson(settings))
            .toJson(QJsonDocument::Compact)
            .toStdString();
    };
    ProbeClient probe(broker.Port);
    // Whether the probe hears it live or as retained depends on which came
    // first, its subscription or the bridge's connection: the late client
    // below is the one that shows it retained.
    ASSERT_TRUE(probe.WaitFor(topics.AlarmSettings, payload(AlarmSettings{})));

    // Changed elsewhere (the dialog, the control socket, the page): published
    // at once, and what a late subscriber finds.
    AlarmSettingsChange change;
    change.Channels[1].HighOn = true;
    change.Channels[1].High = 55.5;
    ASSERT_TRUE(keeper.Change(change).Settings);
    ASSERT_TRUE(probe.WaitFor(topics.AlarmSettings, payload(keeper.Settings())));
    ProbeClient late(broker.Port);
    ASSERT_TRUE(late.WaitFor(topics.AlarmSettings, payload(keeper.Settings())));
    EXPECT_TRUE(late.LastMessage(topics.AlarmSettings)->Retained);
    const QJsonObject shown =
        QJsonDocument::fromJson(QByteArray::fromStdString(*late.Last(topics.AlarmSettings)))
            .object();
    EXPECT_EQ(shown["channels"].toArray()[1].toObject()["high"].toObject()["celsius"].toDouble(),
              55.5);
    publisher.reset();
    bridge.reset();
}

TEST_F(MqttBridgeTest, ASetPointFromTheBrokerGoesOutThroughTheSetAction) {
    Broker broker;
    ProbeClient probe(broker.Port);
    StartRun(broker);
    ASSERT_TRUE(probe.WaitFor(topics.Availability, "online"));
    struct Row {
        const char* payload;
        const char* sent;
        const char* frame; // channel 1's P01 frame line
    };
    const Row rows[] = {
        {"35.5", "35.5", "*P01200163"},
        // Clamped to the module's upper limit, as the window's Set is.
        {" 150 ", "100.0", "*P012003E8"},
        // A line end after it, as echo and mosquitto_pub -l send it.
        {"36.5\n", "36.5", "*P0120016D"},
        {"37.5\r\n", "37.5", "*P01200177"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        const std::size_t from = probe.Messages.size();
        const std::size_t frames = rig.Module.Frames().size();
        probe.Publish(topics.SetPointSet, row.payload);
        ASSERT_TRUE(probe.WaitFor(topics.SetPoint, row.sent, from));
        const std::vector<std::string> lines = rig.Lines(frames);
        EXPECT_NE(std::find(lines.begin(), lines.end(), row.frame), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "#" + std::string(row.frame + 1)),
                  lines.end());
        EXPECT_EQ(rig.Events.Pauses, &row - rows + 1);
        EXPECT_FALSE(probe.LastMessage(topics.Error));
    }
}

TEST_F(MqttBridgeTest, RefusedPayloadsAreAnsweredOnTheErrorTopicAndSendNothing) {
    Broker broker;
    ProbeClient probe(broker.Port);
    StartRun(broker);
    ASSERT_TRUE(probe.WaitFor(topics.Availability, "online"));
    struct Row {
        std::string payload;
        const char* error;
    };
    const Row rows[] = {
        {"abc", "'abc' is not a valid set point."},
        {"25,5", "'25,5' is not a valid set point."},
        {"1e999", "'1e999' is not a valid set point."},
        {"7000", "'7000' is out of range: a set point is from -6553.5 to 6553.5 \u00B0C."},
        {"-1e14", "'-1e14' is out of range: a set point is from -6553.5 to 6553.5 \u00B0C."},
        {"", "The set point payload is empty: send a number such as 21.5."},
        {"21.5\n\n", "The set point payload holds a byte that is not printable text (0x0A at "
                     "position 5)."},
        {"21.5\r", "The set point payload holds a byte that is not printable text (0x0D at "
                   "position 5)."},
        {"\n", "The set point payload is empty: send a number such as 21.5."},
        {std::string(100'000, '7'),
         "The set point payload is 100000 bytes long; at most 32 are accepted."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload.substr(0, 20));
        const std::size_t from = probe.Messages.size();
        const std::size_t frames = rig.Module.Frames().size();
        probe.Publish(topics.SetPointSet, row.payload);
        const ProbeClient::Message* error = probe.WaitForAny(topics.Error, from);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->Payload, row.error);
        EXPECT_FALSE(error->Retained);
        EXPECT_EQ(rig.Module.Frames().size(), frames);
    }
    EXPECT_EQ(rig.Events.Pauses, 0);

    // A module that has gone takes no set point either.
    rig.Module.Unplug();
    rig.Loop.RunFor(2000);
    rig.Settle();
    ASSERT_EQ(rig.Run.Link(), LinkState::Disconnected);
    const std::size_t from = probe.Messages.size();
    probe.Publish(topics.SetPointSet, "25");
    const ProbeClient::Message* error = probe.WaitForAny(topics.Error, from);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Payload, "No set point can be sent: the module is disconnected.");
    EXPECT_TRUE(probe.WaitFor(topics.State, "DISCONNECTED"));
}

TEST_F(MqttBridgeTest, ASetPointStoredAtTheBrokerIsNotCarriedOutOnConnecting) {
    Broker broker;
    ProbeClient probe(broker.Port);
    // Someone published it retained, long before this Kelvora connected.
    probe.Publish(topics.SetPointSet, "30", true);
    ASSERT_TRUE(probe.WaitFor(topics.SetPointSet, "30"));
    const std::size_t from = probe.Messages.size();
    StartRun(broker);
    const ProbeClient::Message* error = probe.WaitForAny(topics.Error, from);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->Payload.find("A retained set point was ignored"), std::string::npos);
    ASSERT_TRUE(probe.WaitFor(topics.SetPoint, "20.0", from));
    EXPECT_EQ(rig.Events.Pauses, 0);
    EXPECT_EQ(rig.Run.Snapshot().SetPointCelsius(), 20.0);
}

TEST_F(MqttBridgeTest, ABrokerThatGoesAwayGetsTheCurrentStateWhenItIsBack) {
    Broker broker;
    StartRun(broker);

    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !bridge->Connected(); }));
    // The run goes on meanwhile; its readings are not kept for the broker.
    rig.Module.Model.Channels[0].Temperature = 33.3;
    rig.Loop.RunFor(4000);
    rig.Settle();
    EXPECT_EQ(rig.Events.Taken.back(), "333 215");
    rig.Module.Unplug();
    rig.Loop.RunFor(2000);
    rig.Settle();
    ASSERT_EQ(rig.Run.Link(), LinkState::Disconnected);

    // A fresh broker: it has forgotten every retained message.
    ASSERT_TRUE(broker.Start());
    ProbeClient watcher(broker.Port);
    ASSERT_TRUE(WaitUntil([&] { return bridge->Connected(); }, 20'000, watcher.Pump()));
    // Once the watcher has seen the last of the state, the broker holds all of it.
    ASSERT_TRUE(watcher.WaitFor(topics.Availability, "online"));
    ProbeClient after(broker.Port);
    ASSERT_TRUE(after.Connected);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return after.LastMessage(topics.Availability) != nullptr &&
                   after.LastMessage(discoveryTopics.back()) != nullptr;
        },
        10'000, after.Pump()));
    ExpectRetainedState(after, "DISCONNECTED");

    rig.Module.Model.Channels[0].Temperature = 44.4;
    rig.Module.Plug();
    rig.Watch.Fire();
    rig.Settle();
    ASSERT_EQ(rig.Run.Link(), LinkState::Running);
    rig.Loop.RunFor(2000);
    rig.Settle();
    ASSERT_TRUE(after.WaitFor(topics.Temperature(1), "44.4"));
    ASSERT_TRUE(after.WaitFor(topics.State, "RUNNING"));
    for (const ProbeClient::Message& message : after.Messages)
        EXPECT_NE(message.Payload, "33.3") << message.Topic;
}

TEST_F(MqttBridgeTest, ATlsBrokerIsReachedWhenItComesAndAgainAfterItWent) {
    Broker broker({}, Broker::Transport::Tls);
    ASSERT_FALSE(broker.CaFile.isEmpty()) << "openssl made no certificate";
    // The system's authorities, as OpenSSL finds them, are the test's.
    const QByteArray systemCertificates = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(broker.CaFile));
    MqttSettings settings = SettingsFor(broker.Port);
    settings.Broker.Tls = true;

    // Not there at first: the first attempts fail, a later one gets through.
    broker.Stop();
    bridge = std::make_unique<MqttBridge>(rig.Run, settings);
    bridge->Start();
    rig.Start(20.0);
    WaitUntil([] { return false; }, 1500);
    ASSERT_FALSE(bridge->Connected());
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(WaitUntil([&] { return bridge->Connected(); }, 20'000));

    // Gone and back: connected again, as over plain TCP.
    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !bridge->Connected(); }));
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(WaitUntil([&] { return bridge->Connected(); }, 20'000));

    bridge.reset();
    if (systemCertificates.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", systemCertificates);
}

// Everything the program logs, whatever its category and level.
std::mutex logMutex;
std::string logText;
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::lock_guard lock(logMutex);
    logText += message.toStdString() + "\n";
}

TEST_F(MqttBridgeTest, ThePasswordReachesTheBrokerButNoLog) {
    const std::string password = "Pa55-w0rd!";
    const std::string wrong = "Wr0ng-pa55";
    Broker broker({{"alice", password}});
    logText.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    QLoggingCategory::setFilterRules(QStringLiteral("kelvora.*=true"));
    {
        MqttBridge accepted(rig.Run, SettingsFor(broker.Port, "alice", password));
        accepted.Start();
        rig.Start(20.0);
        // Only the right password gets in: anonymous clients are refused here.
        EXPECT_TRUE(WaitUntil([&] { return accepted.Connected(); }));
    }
    {
        MqttBridge refused(rig.Run, SettingsFor(broker.Port, "alice", wrong));
        refused.Start();
        EXPECT_TRUE(WaitUntil([&] {
            const std::lock_guard lock(logMutex);
            return logText.find("refused the connection") != std::string::npos;
        }));
        EXPECT_FALSE(refused.Connected());
    }
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);

    EXPECT_NE(logText.find("connected to mqtt://alice@127.0.0.1:"), std::string::npos) << logText;
    EXPECT_EQ(logText.find(password), std::string::npos) << logText;
    EXPECT_EQ(logText.find(wrong), std::string::npos) << logText;
}

TEST_F(MqttBridgeTest, SetPointsReplacedInAFloodAreNoLogLineEach) {
    Broker broker;
    ProbeClient probe(broker.Port);
    StartRun(broker);
    ASSERT_TRUE(probe.WaitFor(topics.Availability, "online"));
    logText.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    // Each waits for the Set before it, and the next takes its place.
    constexpr int Flood = 300;
    const std::size_t from = probe.Messages.size();
    for (int i = 0; i < Flood; ++i)
        probe.Publish(topics.SetPointSet, std::to_string(30 + i % 10));
    probe.Publish(topics.SetPointSet, "45.5");
    const bool last = probe.WaitFor(topics.SetPoint, "45.5", from);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(last);
    std::size_t replaced = 0;
    for (std::size_t i = from; i < probe.Messages.size(); ++i)
        if (probe.Messages[i].Topic == topics.Error &&
            probe.Messages[i].Payload.find("took its place") != std::string::npos)
            ++replaced;
    EXPECT_GT(replaced, static_cast<std::size_t>(Flood / 2)); // each still told on the broker
    std::size_t lines = 0;
    for (std::size_t at = logText.find("took its place"); at != std::string::npos;
         at = logText.find("took its place", at + 1))
        ++lines;
    EXPECT_LE(lines, 1u) << "a log line for each replaced set point";
}

} // namespace
} // namespace kelvora
