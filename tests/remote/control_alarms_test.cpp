// The alarm settings over the control socket, against a run on the virtual
// module with its engine and keeper: set by one client, in force at the next
// reading, read by another, refused with the keeper's sentence, changed
// elsewhere as the clients then read them, and over TCP as locally.
#include "alarm/alarm_engine.h"
#include "alarm/alarm_settings_keeper.h"
#include "remote/support/remote_rig.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::RemoteRig;
using test::TestClient;

// A run, its alarm engine and the keeper of its settings, with the keeper attached to the control
// server for the life of the struct.
struct AlarmRemote {
    AlarmRemote() { remote.Server.SetAlarmKeeper(&keeper); }
    // The keeper is destroyed before the server, so the server must let go of its pointer first;
    // this body runs while both still exist.
    ~AlarmRemote() { remote.Server.SetAlarmKeeper(nullptr); }
    // The server holds the keeper's address and the save callback captures this, so a copy would
    // still refer to the first object.
    AlarmRemote(const AlarmRemote&) = delete;
    AlarmRemote& operator=(const AlarmRemote&) = delete;

    void Poll() {
        remote.Rig.Loop.RunFor(2000);
        remote.Rig.Settle();
    }

    // The order of these members matters: the engine is built on the run, the keeper on the
    // engine, and the callback writes to saved, which must outlive the keeper.
    RemoteRig remote;
    AlarmEngine engine{remote.Rig.Run, AlarmSettings{}};
    std::vector<AlarmSettings> saved;
    AlarmSettingsKeeper keeper{engine, [this](const AlarmSettings& s) { saved.push_back(s); }};
};

TEST(ControlAlarms, AHighLimitSetByOneClientIsInForceAndReadByAnother) {
    AlarmRemote rig;
    ASSERT_EQ(rig.remote.Error, QString());
    rig.remote.Rig.Module.Model.Channels[0].Temperature = 23.7;
    rig.remote.Rig.Start(20.0);
    TestClient setter(rig.remote.SocketPath());
    TestClient reader(rig.remote.SocketPath());
    EXPECT_EQ(reader.Ask("ALAR?;:ALAR:HIGH:STAT?"), "NONE;0");

    // Below the reading: raised at the next reading.
    EXPECT_EQ(setter.Ask("ALAR:HIGH 22.5;HIGH:STAT?;THR?;:SYST:ERR?"), R"(1;22.5;0,"No error")");
    // One set command makes one save; the queries in the same message add none.
    ASSERT_EQ(rig.saved.size(), 1u);
    EXPECT_TRUE(rig.saved.back().Channels[0].HighOn);
    rig.Poll();
    EXPECT_EQ(reader.Ask("ALAR?;:ALAR:HIGH?;:STAT:QUES:COND?"), "HIGH1;22.5;16");

    // OFF clears it at once and keeps the threshold.
    EXPECT_EQ(setter.Ask("ALAR:HIGH OFF;:ALAR?;:ALAR:HIGH?"), "NONE;22.5");
}

TEST(ControlAlarms, ABadValueIsRefusedWithTheKeepersSentenceAndChangesNothing) {
    AlarmRemote rig;
    rig.remote.Rig.Start(20.0);
    TestClient client(rig.remote.SocketPath());
    // The low limit of 20 makes a high limit of 10 cross it below, and accounts for the one save
    // counted at the end.
    ASSERT_EQ(client.Ask("ALAR:LOW 20;:SYST:ERR?"), R"(0,"No error")");
    AlarmSettingsChange crossing;
    crossing.Channels[0].High = 10.0;
    crossing.Channels[0].HighOn = true;
    // Works out the expected sentence from the same settings without changing the keeper, so the
    // row follows the wording wherever it is defined.
    const std::string sentence = ApplyAlarmChange(rig.keeper.Settings(), crossing).Problem;
    ASSERT_FALSE(sentence.empty());

    struct Row {
        std::string line;
        std::string entry;
    } const rows[] = {
        {"ALAR:HIGH 10", "-221,\"Settings conflict;" + sentence + "\""},
        {"ALAR:HIGH2 2000 C",
         "-222,\"Data out of range;The high limit of channel 2 must be from -100.0 to 1000.0 "
         "\u00B0C, not 2000.0 \u00B0C.\""},
        {"ALAR:REAC:TIME 2.5",
         "-224,\"Illegal parameter value;The time of the set-point-reached alarm must be a whole "
         "number of seconds, not 2.5 s.\""},
        {"ALAR:HYST 1e999", "-224,\"Illegal parameter value;The hysteresis must be a number.\""},
    };
    const AlarmSettings before = rig.keeper.Settings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Reading the error in the same message takes the entry off the queue, so the next row
        // meets only its own.
        EXPECT_EQ(client.Ask(row.line + ";:SYST:ERR?"), row.entry);
    }
    EXPECT_EQ(rig.keeper.Settings(), before);
    EXPECT_EQ(rig.saved.size(), 1u);
}

TEST(ControlAlarms, AChangeMadeElsewhereIsWhatTheClientsRead) {
    AlarmRemote rig;
    rig.remote.Rig.Start(20.0);
    TestClient client(rig.remote.SocketPath());
    AlarmSettingsChange change;
    change.LinkLostOn = true;
    change.ReachedBand = 0.4;
    change.ReachedSeconds = 30;
    // Goes straight to the keeper, past the server, so the answers below cannot come from anything
    // a client set.
    ASSERT_TRUE(rig.keeper.Change(change).Settings);
    // Each header continues from the one before: REAC:BAND? is read under ALAR, and TIME? under
    // ALAR:REAC.
    EXPECT_EQ(client.Ask("ALAR:LINK?;REAC:BAND?;TIME?"), "1;0.4;30");
}

TEST(ControlAlarms, OverTcpTheAlarmsAreSetAsTheTemperatureIs) {
    AlarmRemote rig;
    // Port 0 lets the system pick a free port, which TcpAddress then reports.
    ASSERT_EQ(rig.remote.Server.Listen({}, QStringLiteral("127.0.0.1:0")), QString());
    rig.remote.Rig.Start(20.0);
    test::PlainClient tcp(rig.remote.Server.TcpAddress()->Port);
    ASSERT_TRUE(tcp.Connected());
    // Giving a threshold also switches the limit on, hence the 1 from LOW2:STAT?.
    ASSERT_TRUE(tcp.Send("ALAR:LOW2 -7.5;:ALAR:LOW2?;LOW2:STAT?;:SYST:ERR?\n"));
    ASSERT_TRUE(test::PumpUntil([&] {
        tcp.Read();
        return tcp.LinesReceived() > 0;
    }));
    EXPECT_EQ(tcp.Received, "-7.5;1;0,\"No error\"\n");
    EXPECT_TRUE(rig.keeper.Settings().Channels[1].LowOn);
}

} // namespace
} // namespace kelvora
