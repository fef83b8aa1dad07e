// SYST:WATCH, the one exception to the message exchange: a line for each
// reading exchange, to each watching client, until it leaves.
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::PumpUntil;
using test::RemoteRig;
using test::TestClient;

// A watch line without its time, which the virtual clock sets; the time must
// be UTC with milliseconds.
std::string WithoutTime(const std::optional<std::string>& line) {
    if (!line)
        return "(no line)";
    const std::size_t comma = line->find(',');
    EXPECT_EQ(line->substr(0, 11), "2026-12-14T") << *line;
    EXPECT_EQ(comma, 24u) << *line;
    EXPECT_EQ(line->substr(comma - 1, 1), "Z") << *line;
    return comma == std::string::npos ? *line : line->substr(comma);
}

TEST(ControlWatch, EachReadingExchangeIsOneLine) {
    ModuleModel::Settings one = test::TwoChannelHeatCool();
    one.Channels = 1;
    RemoteRig remote(one);
    TestClient watcher(remote.SocketPath());
    ASSERT_EQ(watcher.Ask("SYST:WATCH"), "time_utc,channel1_C,channel2_C,setpoint_C");
    // The start-up's reading comes before its first set point goes out.
    remote.Rig.Start(20.0);
    EXPECT_EQ(WithoutTime(watcher.Line()), ",21.5,,");

    remote.Rig.Module.Model.Channels[0].SensorOpen = true;
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    EXPECT_EQ(WithoutTime(watcher.Line()), ",OPEN,,20.0");

    // A Set's own reading, asked by another client, is a line too; what the
    // watcher sends meanwhile is not carried out.
    remote.Rig.Module.Model.Channels[0].SensorOpen = false;
    TestClient setter(remote.SocketPath());
    watcher.Send("*IDN?\nSOUR:TEMP 40\n");
    ASSERT_EQ(setter.Ask("SOUR:TEMP 30;*OPC?"), "1");
    EXPECT_EQ(WithoutTime(watcher.Line()), ",21.5,,30.0");
    EXPECT_EQ(remote.Rig.Events.Sent.back().Tenths, 300);

    // Queries before it in its message are answered first.
    TestClient second(remote.SocketPath());
    second.Send("STAT?;:SYST:WATCH;*IDN?\n");
    EXPECT_EQ(second.Line(), "RUNNING");
    EXPECT_EQ(second.Line(), "time_utc,channel1_C,channel2_C,setpoint_C");
}

TEST(ControlWatch, AWatcherThatLeavesIsForgotten) {
    RemoteRig remote;
    remote.Rig.Start();
    auto watcher = std::make_unique<TestClient>(remote.SocketPath());
    TestClient other(remote.SocketPath());
    ASSERT_EQ(watcher->Ask("SYST:WATCH"), "time_utc,channel1_C,channel2_C,setpoint_C");
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    EXPECT_EQ(WithoutTime(watcher->Line()), ",21.5,21.5,20.0");
    watcher.reset();
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    remote.Rig.Loop.RunFor(4000);
    remote.Rig.Settle();
    EXPECT_EQ(other.Ask("STAT?"), "RUNNING");
}

} // namespace
} // namespace kelvora
