// One unplugged module, four observers: the log, the trend and the broker
// put the lost span's start and end at the same milliseconds.
#include "mqtt/mqtt_bridge.h"
#include "support/broker.h"
#include "support/probe_client.h"
#include "trend/support/trend_rig.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

using test::Broker;
using test::ProbeClient;
using test::WaitUntil;

// The time at the start of the log's line for `event`.
std::string LogTimeOf(const std::string& log, const std::string& event) {
    const std::size_t at = log.find(",\"" + event + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t line = log.rfind('\n', at) + 1;
    return log.substr(line, log.find(',', line) - line);
}

TEST(LostSpan, TheLogTheTrendAndTheBrokerAgreeToTheMillisecond) {
    ASSERT_TRUE(Broker::Installed()) << "mosquitto is not installed: run scripts/install-deps.sh";
    Broker broker;
    test::TrendRig trend;
    auto& rig = trend.Rig;
    test::PumpingVirtualTime pumping{[&rig] {
        if (rig.Run.Busy())
            rig.Loop.RunFor(10);
    }};
    MqttSettings settings;
    settings.Broker.Host = "127.0.0.1";
    settings.Broker.Port = static_cast<std::uint16_t>(broker.Port);
    settings.Name = "lab3";
    MqttBridge bridge(rig.Run, settings);
    bridge.Start();
    rig.Start(20.0);
    ASSERT_TRUE(WaitUntil([&] { return bridge.Connected(); }));
    ProbeClient probe(broker.Port);
    const std::string topic = bridge.Topics().Link;

    rig.Loop.RunFor(4100);
    rig.Settle();
    rig.Module.Unplug();
    rig.Loop.RunFor(33'300);
    rig.Settle();
    ASSERT_EQ(rig.Run.Link(), LinkState::Disconnected);
    const std::string lostSoFar = LogTimeOf(trend.LogText(), "link lost");
    ASSERT_FALSE(lostSoFar.empty());
    EXPECT_TRUE(probe.WaitFor(topic, R"({"lost":")" + lostSoFar + R"(","back":null})"));
    rig.Module.Plug();
    rig.Loop.RunFor(700);
    rig.Watch.Fire();
    rig.Settle();
    rig.Loop.RunFor(4000);
    rig.Settle();
    ASSERT_EQ(rig.Run.Link(), LinkState::Running);

    const std::string log = trend.LogText();
    const std::string lost = LogTimeOf(log, "link lost");
    const std::string back = LogTimeOf(log, "link back");
    ASSERT_FALSE(lost.empty() || back.empty()) << log;
    EXPECT_NE(lost, back);
    ASSERT_EQ(trend.History.LinkLosses().size(), 1u);
    const LinkLoss& loss = trend.History.LinkLosses()[0];
    EXPECT_EQ(FormatLogTime(loss.StartMs), lost);
    ASSERT_TRUE(loss.EndMs);
    EXPECT_EQ(FormatLogTime(*loss.EndMs), back);
    EXPECT_TRUE(probe.WaitFor(topic, R"({"lost":")" + lost + R"(","back":")" + back + R"("})"));
}

} // namespace
} // namespace kelvora
