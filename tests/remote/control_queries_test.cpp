// The server's queries and their errors as a client on the local socket sees
// them, against a run on the virtual module: responses from the run's
// snapshot, no number where there is none, and each client's own queue.
#include "alarm/alarm_engine.h"
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::RemoteRig;
using test::TestClient;

// One exchange with the server. The response is compared as exact text, so "20" where "20.0" is
// expected fails.
struct Row {
    std::string message;
    std::string response;
};

// Runs the rows in order over one connection. The order counts, because SYST:ERR? removes the
// entry it returns and an earlier row may have queued it. A mismatch doesn't stop the loop, so one
// wrong row can make the rows after it fail too; the trace names the message that was asked.
void ExpectResponses(TestClient& client, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(client.Ask(row.message), row.response);
    }
}

TEST(ControlQueries, EachQueryOnARunningModule) {
    RemoteRig remote;
    ASSERT_EQ(remote.Error, QString());
    // The model counts channels from 0 and the commands from 1. 23.74 has more digits than a
    // response shows, so the "23.7" below also checks the rounding to tenths.
    remote.Rig.Module.Model.Channels[0].Temperature = 23.74;
    remote.Rig.Module.Model.Channels[1].SensorOpen = true;
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    // MEAS:TEMP? without a channel means channel 1. After a semicolon a header continues at the
    // level of the one before, so TEMP? MIN is read as SOUR:TEMP? MIN. The SYST:ERR? row stays
    // last: it shows that no row above queued an error, not even the 9.91E+37 for the open sensor.
    ExpectResponses(client, {
                                {"*IDN?", "Kelvora,Heat/Cool Module,S9040401,1.7.0"},
                                {"MEAS:TEMP? 1", "23.7"},
                                {"meas:temperature? 2", "9.91E+37"},
                                {"MEAS:TEMP?\r", "23.7"},
                                {"SOUR:TEMP?", "20.0"},
                                {"SOUR:TEMP:LIM?", "-20.0,100.0"},
                                {"SOUR:TEMP? MAX;TEMP? MIN", "100.0;-20.0"},
                                {"STAT?", "RUNNING"},
                                // The open sensor is questionable, not an error.
                                {"STAT:QUES:COND?", "16"},
                                {"SYST:ERR?", "0,\"No error\""},
                            });
}

TEST(ControlQueries, TheAlarmsActiveNow) {
    RemoteRig remote;
    AlarmSettings settings;
    // Only these two alarms are switched on: high on channel 1, with its threshold set below, and
    // open sensor on channel 2.
    settings.Channels[0].HighOn = settings.Channels[1].OpenOn = true;
    settings.Channels[0].High = 30.0;
    AlarmEngine alarms(remote.Rig.Run, settings);
    remote.Rig.Start(20.0);
    TestClient client(remote.SocketPath());
    EXPECT_EQ(client.Ask("ALARM?"), "NONE");
    remote.Rig.Module.Model.Channels[0].Temperature = 31.0;
    remote.Rig.Module.Model.Channels[1].SensorOpen = true;
    // Changing the model alone raises no alarm. The run has to take another reading first, and
    // 2000 ms of the virtual clock brings the next poll.
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    // A command error ends its message, response and all.
    client.Send("ALARM;*IDN?\nALARM? 1;*IDN?\n");
    // Neither message sent above may leave a response line behind. If either *IDN? had answered,
    // the first row would read the identification instead of the alarms, and each later row would
    // be one answer behind.
    ExpectResponses(client,
                    {
                        {"ALARM?", "HIGH1,OPEN2"},
                        {":alar?", "HIGH1,OPEN2"},
                        {"SYST:ERR?", R"r(-113,"Undefined header;ALARM (a query only)")r"},
                        {"SYST:ERR?", R"r(-108,"Parameter not allowed;ALARM? takes none")r"},
                    });
}

TEST(ControlQueries, NoNumberWhereThereIsNone) {
    ModuleModel::Settings one = test::TwoChannelHeatCool();
    one.Channels = 1;
    RemoteRig remote(one, "Heater Module");
    // The client connects and asks before Start, so the server has to answer from a run that has
    // no data yet. The single message with three queries queues three errors, which are then read
    // back in the order of the queries.
    TestClient client(remote.SocketPath());
    // Before the start-up: nothing read, nothing sent, no model.
    ExpectResponses(
        client,
        {
            {"*IDN?", "Kelvora,0,S9040401,1.7.0"},
            {"STAT?", "STARTING"},
            {"MEAS:TEMP? 1;:SOUR:TEMP?;:SOUR:TEMP:LIM?", "9.91E+37;9.91E+37;9.91E+37,9.91E+37"},
            {"SYST:ERR?",
             R"r(-230,"Data corrupt or stale;no fresh reading of channel 1 (the link is STARTING)")r"},
            {"SYST:ERR?", R"r(-230,"Data corrupt or stale;no set point has been sent")r"},
            {"SYST:ERR?",
             R"r(-230,"Data corrupt or stale;the module's limits have not been read")r"},
            {"SYST:ERR?", R"r(0,"No error")r"},
        });
    remote.Rig.Start(20.0);
    // Channel 2 is a valid number that this module lacks, so the query still answers, with
    // 9.91E+37. Channel 3 is out of range and gives no response at all, yet the message goes on:
    // only the *IDN? after it answers.
    ExpectResponses(client,
                    {
                        {"*IDN?", "Kelvora,Heater Module,S9040401,1.7.0"},
                        {"MEAS:TEMP? 2", "9.91E+37"},
                        {"SYST:ERR?", R"r(-241,"Hardware missing;the module has one channel")r"},
                        {"MEAS:TEMP? 3;*IDN?", "Kelvora,Heater Module,S9040401,1.7.0"},
                        {"SYST:ERR?", R"r(-222,"Data out of range;no channel '3' (1 or 2)")r"},
                    });

    // Unplugged: the readings go with the module; the set point stays.
    remote.Rig.Module.Unplug();
    // Longer than one poll interval, so that a poll fails and the run notices the loss.
    remote.Rig.Loop.RunFor(2500);
    remote.Rig.Settle();
    ASSERT_EQ(remote.Rig.Run.Link(), LinkState::Disconnected);
    ExpectResponses(
        client,
        {
            {"STAT?;:STAT:QUES:COND?", "DISCONNECTED;512"},
            // The run's notice of the loss went to the queue first.
            {"*CLS;:MEAS:TEMP? 1", "9.91E+37"},
            {"SYST:ERR?",
             R"r(-230,"Data corrupt or stale;no fresh reading of channel 1 (the link is DISCONNECTED)")r"},
            {"SOUR:TEMP?", "20.0"},
        });
}

// A module whose controller never answers: no reading is made up for it,
// before and after it comes back, and limits it never gave are none.
TEST(ControlQueries, ASilentControllerHasNoReadingAndNoLimits) {
    RemoteRig remote;
    remote.Rig.Module.Model.Channels[0].Silent = true;
    remote.Rig.Module.Model.Channels[1].Silent = true;
    remote.Rig.Start();
    ASSERT_EQ(remote.Rig.Run.Link(), LinkState::NotResponding);
    TestClient client(remote.SocketPath());
    // Both halves of the test expect this same entry.
    const std::string none =
        R"r(-230,"Data corrupt or stale;no fresh reading of channel 1 (the link is NOT_RESPONDING)")r";
    ExpectResponses(client, {
                                {"MEAS:TEMP?", "9.91E+37"},
                                {"SYST:ERR?", none},
                                {"SOUR:TEMP:LIM?", "9.91E+37,9.91E+37"},
                            });

    // Silent again after a return from a module that had answered.
    RemoteRig back;
    back.Rig.Start();
    TestClient other(back.SocketPath());
    // Proves that the limits were known before the module went. Without this, the 9.91E+37 pair at
    // the end wouldn't show that old limits are dropped.
    ASSERT_EQ(other.Ask("SOUR:TEMP:LIM?"), "-20.0,100.0");
    back.Rig.Module.Unplug();
    back.Rig.Loop.RunFor(2500);
    back.Rig.Settle();
    // Silenced while still unplugged, so that the module answers nothing from the moment it
    // returns.
    back.Rig.Module.Model.Channels[0].Silent = true;
    back.Rig.Module.Model.Channels[1].Silent = true;
    back.Rig.Module.Plug();
    back.Rig.Watch.Fire();
    back.Rig.Settle();
    ASSERT_EQ(back.Rig.Run.Link(), LinkState::NotResponding);
    // *CLS first empties the queue of what the loss left there, so that the next entry read is the
    // one from MEAS:TEMP?.
    ExpectResponses(other, {
                               {"*CLS;MEAS:TEMP?", "9.91E+37"},
                               {"SYST:ERR?", none},
                               {"SOUR:TEMP:LIM?", "9.91E+37,9.91E+37"},
                           });
}

TEST(ControlQueries, ErrorsAreQueuedOldestFirstForEachClientAlone) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient client(remote.SocketPath());
    TestClient other(remote.SocketPath());
    // Three lines but two errors: the empty last line is not an error.
    client.Send("FOO?\nSTAT? now\n\n");
    ExpectResponses(client,
                    {
                        {"SYST:ERR:COUN?", "2"},
                        {"SYST:ERR?", R"r(-113,"Undefined header;FOO?")r"},
                        {"SYST:ERR:NEXT?", R"r(-108,"Parameter not allowed;STAT? takes none")r"},
                        {"SYST:ERR?", R"r(0,"No error")r"},
                    });
    // Each client has its own queue.
    EXPECT_EQ(other.Ask("SYST:ERR?"), R"r(0,"No error")r");

    // The queue is empty here and holds 20 entries. BAD0 to BAD18 keep their places, the twentieth
    // becomes the overflow entry, and BAD19 to BAD24 are lost.
    for (int i = 0; i < 25; ++i)
        client.Send("BAD" + std::to_string(i) + "\n");
    std::vector<std::string> entries;
    // One read more than the queue holds, to see it empty at the end.
    for (int i = 0; i < 21; ++i)
        entries.push_back(client.Ask("SYST:ERR?"));
    EXPECT_EQ(entries[0], R"r(-113,"Undefined header;BAD0")r");
    EXPECT_EQ(entries[18], R"r(-113,"Undefined header;BAD18")r");
    EXPECT_EQ(entries[19], R"r(-350,"Queue overflow")r");
    EXPECT_EQ(entries[20], R"r(0,"No error")r");
}

TEST(ControlQueries, TheRunsNoticesJoinEveryClientsQueue) {
    RemoteRig remote;
    remote.Rig.Start();
    TestClient first(remote.SocketPath());
    TestClient second(remote.SocketPath());
    // The answer shows that the server is already serving the second client before the notice
    // comes.
    ASSERT_EQ(second.Ask("STAT?"), "RUNNING");
    // A poll's read fails once: the run shows the driver's error.
    remote.Rig.Module.FailCall(VirtualModule::Call::Read, FT_IO_ERROR, 1);
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    // Must stop the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(remote.Rig.Events.Notices.empty());
    const std::string entry =
        "-300,\"Device-specific error;" + remote.Rig.Events.Notices.front().Text + "\"";
    // Reading the entry as one client must not take it from the other.
    EXPECT_EQ(first.Ask("SYST:ERR?"), entry);
    EXPECT_EQ(second.Ask("SYST:ERR?"), entry);
}

} // namespace
} // namespace kelvora
