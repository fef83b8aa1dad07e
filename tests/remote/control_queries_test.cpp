// The control server's queries and their errors, as a client on the local
// socket sees them, against a run on the virtual module.
#include "alarm/alarm_engine.h"
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::RemoteRig;
using test::TestClient;

struct Row {
    std::string request;
    std::string reply;
};

void ExpectReplies(TestClient& client, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(client.Ask(row.request), row.reply);
    }
}

TEST(ControlQueries, EachQueryOnARunningModule) {
    RemoteRig remote;
    ASSERT_EQ(remote.Error, QString());
    remote.Rig.Module.Model.Channels[0].Temperature = 23.74;
    remote.Rig.Module.Model.Channels[1].SensorOpen = true;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    ExpectReplies(client, {
                              {"*IDN?", "Kelvora,Heat/Cool Module,S9040401,1.7.0"},
                              {"MEAS:TEMP? 1", "23.7"},
                              {"meas:temperature? 2", "OPEN"},
                              {"MEAS:TEMP?\r", "23.7"},
                              {"SOUR:TEMP?", "20.0"},
                              {"SOUR:TEMP:LIM?", "-20.0,100.0"},
                              {"STAT?", "RUNNING"},
                              {"SYST:ERR?", "0,\"No error\""},
                          });
}

TEST(ControlQueries, TheAlarmsActiveNow) {
    RemoteRig remote;
    AlarmSettings settings;
    settings.Channels[0].HighOn = settings.Channels[1].OpenOn = true;
    settings.Channels[0].High = 30.0;
    AlarmEngine alarms(remote.Rig.Run, settings);
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    EXPECT_EQ(client.Ask("ALARM?"), "NONE");
    remote.Rig.Module.Model.Channels[0].Temperature = 31.0;
    remote.Rig.Module.Model.Channels[1].SensorOpen = true;
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    ExpectReplies(client,
                  {
                      {"ALARM?", "HIGH1,OPEN2"},
                      {":alar?", "HIGH1,OPEN2"},
                      {"ALARM", R"r(ERR -113,"Undefined header;ALARM")r"},
                      {"ALARM? 1", R"r(ERR -108,"Parameter not allowed;ALARM? takes none")r"},
                  });
}

TEST(ControlQueries, WhatIsNotThereYetOrNotThereAtAll) {
    ModuleModel::Settings one = test::TwoChannelHeatCool();
    one.Channels = 1;
    RemoteRig remote(one, "Heater Module");
    TestClient client(remote.SocketPath());
    // Before the start-up: nothing read, nothing sent, no model.
    ExpectReplies(
        client,
        {
            {"*IDN?", "Kelvora,0,S9040401,1.7.0"},
            {"STAT?", "STARTING"},
            {"MEAS:TEMP? 1",
             R"r(ERR -230,"Data corrupt or stale;no reading of channel 1 (the module is starting)")r"},
            {"SOUR:TEMP?", R"r(ERR -230,"Data corrupt or stale;no set point sent yet")r"},
            {"SOUR:TEMP:LIM?",
             R"r(ERR -230,"Data corrupt or stale;the module's limits have not been read yet")r"},
        });
    remote.Rig.Start(20.0);
    ExpectReplies(
        client, {
                    {"*IDN?", "Kelvora,Heater Module,S9040401,1.7.0"},
                    {"MEAS:TEMP? 2", R"r(ERR -241,"Hardware missing;the module has one channel")r"},
                    {"MEAS:TEMP? 3", R"r(ERR -222,"Data out of range;no channel 3 (1 or 2)")r"},
                });

    // Unplugged: the readings go with the module.
    remote.Rig.Module.Unplug();
    remote.Rig.Loop.RunFor(2500);
    remote.Rig.Settle();
    ASSERT_EQ(remote.Rig.Run.Link(), LinkState::Disconnected);
    ExpectReplies(
        client,
        {
            {"STAT?", "DISCONNECTED"},
            {"MEAS:TEMP? 1",
             R"r(ERR -230,"Data corrupt or stale;no reading of channel 1 (the module is disconnected)")r"},
            {"SOUR:TEMP?", "20.0"},
        });
}

TEST(ControlQueries, ErrorsAreRepliedAndQueuedOldestFirst) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient client(remote.SocketPath());
    TestClient other(remote.SocketPath());
    ExpectReplies(client,
                  {
                      {"FOO?", R"r(ERR -113,"Undefined header;FOO?")r"},
                      {"STAT? now", R"r(ERR -108,"Parameter not allowed;STAT? takes none")r"},
                      // An empty line asks nothing and gets nothing.
                      {"\n*IDN?", "Kelvora,Heat/Cool Module,S9040401,1.7.0"},
                      {"SYST:ERR?", R"r(-113,"Undefined header;FOO?")r"},
                      {"SYST:ERR:NEXT?", R"r(-108,"Parameter not allowed;STAT? takes none")r"},
                      {"SYST:ERR?", R"r(0,"No error")r"},
                  });
    // Each client has its own queue.
    EXPECT_EQ(other.Ask("SYST:ERR?"), R"r(0,"No error")r");

    for (int i = 0; i < 20; ++i)
        client.Ask("BAD" + std::to_string(i));
    std::vector<std::string> entries;
    for (int i = 0; i < 17; ++i)
        entries.push_back(client.Ask("SYST:ERR?"));
    EXPECT_EQ(entries[0], R"r(-113,"Undefined header;BAD0")r");
    EXPECT_EQ(entries[14], R"r(-113,"Undefined header;BAD14")r");
    EXPECT_EQ(entries[15], R"r(-350,"Queue overflow")r");
    EXPECT_EQ(entries[16], R"r(0,"No error")r");
}

TEST(ControlQueries, TheRunsNoticesJoinEveryClientsQueue) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient first(remote.SocketPath());
    TestClient second(remote.SocketPath());
    ASSERT_EQ(second.Ask("STAT?"), "RUNNING");
    // A poll's read fails once: the run shows the driver's error.
    remote.Rig.Module.FailCall(VirtualModule::Call::Read, FT_IO_ERROR, 1);
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    ASSERT_FALSE(remote.Rig.Events.Notices.empty());
    const std::string entry =
        "-300,\"Device-specific error;" + remote.Rig.Events.Notices.front().Text + "\"";
    EXPECT_EQ(first.Ask("SYST:ERR?"), entry);
    EXPECT_EQ(second.Ask("SYST:ERR?"), entry);
}

} // namespace
} // namespace kelvora
