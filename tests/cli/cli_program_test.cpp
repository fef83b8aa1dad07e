// kelvora-cli as a user runs it, against a control server in this process:
// what it prints, with and without --json, and its exit status.
#include "alarm/alarm_engine.h"
#include "alarm/alarm_settings_keeper.h"
#include "program/program_runner.h"
#include "remote/port_record.h"
#include "remote/support/remote_rig.h"
#include "web/http_url_record.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace kelvora {
namespace {

using test::PumpUntil;
using test::RemoteRig;
using Lines = std::vector<std::string>;

// What one finished run of the program left behind: its exit status and the two output streams,
// kept apart because results and complaints must not mix.
struct CliResult {
    // Stays or becomes -1 when there is no normal exit, a value that no test expects.
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Starts kelvora-cli with the rig's runtime folder.
void Start(QProcess& process, const RemoteRig& remote, const QStringList& arguments) {
    // Copies this process's environment and replaces only the runtime folder, so the program looks
    // for sockets in the rig's folder and not in that of the user who runs the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), remote.Runtime.path());
    process.setProcessEnvironment(environment);
    // Returns without waiting for the program to end, so a test can act while it runs and collect
    // the result with Finish.
    process.start(QStringLiteral(KELVORA_CLI), arguments);
}

// Turns the event loop until the program has ended, then collects its status and output. A
// blocking wait would not do: the server could not answer, and the program would go on waiting for
// it.
CliResult Finish(QProcess& process) {
    // The server answers from this loop while the program waits for it.
    EXPECT_TRUE(PumpUntil([&] { return process.state() == QProcess::NotRunning; }, 20'000));
    // An exit code means something only after a normal exit, so a program ended by a signal is
    // reported as -1. The streams hold just what has not been read before; a caller that read some
    // output earlier must join the two parts.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// Runs the program from start to end in one call. It suits commands that end without the test
// having to move virtual time or change the module meanwhile; others use Start and Finish
// themselves.
CliResult Cli(const RemoteRig& remote, const QStringList& arguments) {
    QProcess process;
    Start(process, remote, arguments);
    return Finish(process);
}

// Text that is not a JSON object gives an empty object, so comparing it with a filled one fails.
// Comparing objects rather than text leaves key order and spacing out of it.
QJsonObject Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

QJsonObject Parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// One command and the exact text it must print on standard output.
struct Row {
    QStringList arguments;
    std::string out;
};

TEST(CliProgram, ReadSetAndStatus) {
    RemoteRig remote;
    // Set before the rig starts. The second decimal is there to show rounding: 19.84 must be
    // printed as 19.8.
    remote.Rig.Module.Model.Channels[1].Temperature = 19.84;
    remote.Rig.Start(20.0);
    // Remembers how many frames the module has seen so far, so the check below looks only at those
    // that came after the set command.
    const std::size_t before = remote.Rig.Module.Frames().size();

    const CliResult set = Cli(remote, {"set", "25.0"});
    EXPECT_EQ(set.Status, 0);
    EXPECT_EQ(set.Out, "25.0\n");
    EXPECT_EQ(set.Err, "");
    // Printed once the frames had gone out.
    const Lines frames = remote.Frames(before);
    // Guards the copy of the first four elements below; with fewer, the iterators would run past
    // the end.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(Lines(frames.begin(), frames.begin() + 4),
              (Lines{"*P012000FA", "#P012000FA", "*P022000E6", "#P022000E6"}));

    // Clamped: sent all the same, with a note.
    const CliResult clamped = Cli(remote, {"set", "500"});
    // Clamping is a success: 500 becomes the upper limit, 100.0, and the exit status stays 0. The
    // note goes to the error stream, so a script reading standard output gets just the value that
    // was sent.
    EXPECT_EQ(clamped.Status, 0);
    EXPECT_EQ(clamped.Out, "100.0\n");
    EXPECT_EQ(clamped.Err, "kelvora-cli: 500 is outside the module's limits: 100.0 was sent\n");

    // The rows run in order against one module and depend on it: the status row shows 100.0
    // because the row before it set 1e2.
    const Row rows[] = {
        {{"read"}, "1: 21.5 °C  2: 19.8 °C\n"},
        {{"set", "-5"}, "-5.0\n"},
        {{"set", "1e2"}, "100.0\n"},
        {{"status"},
         "state:     RUNNING\n"
         "model:     Heat/Cool Module, serial S9040401\n"
         "set point: 100.0 °C\n"
         "limits:    -20.0 to 100.0 °C\n"
         "kelvora:   1.7.0\n"
         "program:   none\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CliResult result = Cli(remote, row.arguments);
        EXPECT_EQ(result.Status, 0);
        EXPECT_EQ(result.Out, row.out);
        // No note is expected even for 1e2, since 100.0 is the limit itself and not beyond it.
        EXPECT_EQ(result.Err, "");
    }
}

TEST(CliProgram, JsonForEachCommand) {
    // Cuts the usual two-channel module down to one, so the channel list must hold a single entry.
    ModuleModel::Settings one = test::TwoChannelHeatCool();
    one.Channels = 1;
    RemoteRig remote(one);
    // An open sensor has no temperature to give: the reading must come out as null with open true.
    remote.Rig.Module.Model.Channels[0].SensorOpen = true;
    remote.Rig.Start(20.0);
    // The rows share one run, so the set point of 22.3 in the status row is what the row before it
    // sent. 22.25 falls between two tenths and goes up to 22.3; that is rounding, so clamped stays
    // false.
    struct JsonRow {
        QStringList arguments;
        const char* json;
    } const rows[] = {
        {{"--json", "read"}, R"({"channels": [{"channel": 1, "celsius": null, "open": true}]})"},
        {{"set", "22.25", "--json"}, R"({"set_point_C": 22.3, "clamped": false})"},
        {{"--json", "status"},
         R"({"state": "RUNNING", "model": "Heat/Cool Module", "serial": "S9040401",
             "version": "1.7.0", "set_point_C": 22.3, "limits_C": [-20, 100],
             "program": null})"},
    };
    for (const JsonRow& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CliResult result = Cli(remote, row.arguments);
        EXPECT_EQ(result.Status, 0);
        EXPECT_EQ(Json(result.Out), Parse(row.json)) << result.Out;
        // The whole object must stand on one line, ended by a single line break, so output can be
        // read line by line.
        EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 1);
    }
}

TEST(CliProgram, StatusShowsTheProgramItsStepAndTheTimeLeft) {
    // Channel 1 stays at 21.5 °C: the wait runs to its time-out.
    RemoteRig remote;
    // Drives the program runner from the rig's virtual loop, so minutes of a program pass without
    // real waiting.
    test::VirtualTimer timer{remote.Rig.Loop, 100};
    ProgramRunner runner(remote.Rig.Run, timer);
    // The server takes the program part of its status from this runner.
    remote.Server.SetProgramRunner(&runner);
    remote.Rig.Start(20.0);
    Program program;
    // Starting at 20.0, the ramp to 25.0 at 1.0 a minute takes 5 minutes, the wait at most 10 and
    // the hold 2. The steps thus run from minute 0 to 5, 5 to 15 and 15 to 17.
    program.Steps = {{StepKind::RampAtRate, 25.0, 1.0},
                     {StepKind::Wait, 0, 0, 0, 1, 0.5, 10.0},
                     {StepKind::Hold, 0, 0, 2.0}};
    // The tick at which the program starts; the rows' times count from here.
    const std::uint32_t begin = remote.Rig.Clock.GetTickCount();
    ASSERT_EQ(runner.Start(program, "heat.json"), "");
    // The three moments fall one in each step. At minute 6 the wait has run for 1 of its 10
    // minutes, which leaves 9:00 or 540 s; at minute 16 the hold has 1 of its 2 minutes left. The
    // total is unknown while a wait is running or still ahead, because a wait may end early.
    const struct {
        std::int64_t At;
        std::string Text;
        const char* Json;
    } rows[] = {
        {0,
         "program:   heat.json (running)\n"
         "step:      1 of 3, ramp to 25.0 °C: ramp to 25.0 °C at 1.0 °C/min\n"
         "time left: 5:00 in the step, unknown in all\n",
         R"json({"state": "running", "name": "heat.json", "step": 1, "steps": 3, "kind": "ramp",
             "target_C": 25, "step_text": "ramp to 25.0 °C at 1.0 °C/min", "step_left_s": 300,
             "program_left_s": null})json"},
        {6 * 60'000,
         "program:   heat.json (running)\n"
         "step:      2 of 3, wait at 25.0 °C: wait for channel 1 within ±0.5 °C (at most 10 "
         "min)\n"
         "time left: at most 9:00 in the step, unknown in all\n",
         R"json({"state": "running", "name": "heat.json", "step": 2, "steps": 3, "kind": "wait",
             "target_C": 25, "step_text": "wait for channel 1 within ±0.5 °C (at most 10 min)",
             "step_left_s": 540, "program_left_s": null})json"},
        {16 * 60'000,
         "program:   heat.json (running)\n"
         "step:      3 of 3, hold at 25.0 °C: hold for 2 min\n"
         "time left: 1:00 in the step, 1:00 in all\n",
         R"json({"state": "running", "name": "heat.json", "step": 3, "steps": 3, "kind": "hold",
             "target_C": 25, "step_text": "hold for 2 min", "step_left_s": 60,
             "program_left_s": 60})json"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.At);
        // Runs only the time still lacking to the row's moment, as the rows before it have already
        // moved the clock.
        remote.Rig.Loop.RunFor(row.At - (remote.Rig.Clock.GetTickCount() - begin));
        const CliResult text = Cli(remote, {"status"});
        EXPECT_EQ(text.Status, 0);
        // After the module's lines and Kelvora's version.
        const std::size_t shown = text.Out.find("program:");
        // Must hold before the text is cut, since substr throws when the position lies beyond the
        // end.
        ASSERT_NE(shown, std::string::npos) << text.Out;
        // Compares up to the end of the output, so the program's lines must also be the last ones.
        EXPECT_EQ(text.Out.substr(shown), row.Text);
        const CliResult json = Cli(remote, {"--json", "status"});
        EXPECT_EQ(Json(json.Out).value("program").toObject(), Parse(row.Json)) << json.Out;
    }
    // Pausing must change the state word in the status while the program keeps its name there.
    runner.Pause();
    EXPECT_NE(Cli(remote, {"status"}).Out.find("program:   heat.json (paused)\n"),
              std::string::npos);
}

TEST(CliProgram, RefusalsAndNoKelvoraExitWithTheReason) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    // The mark for the check further down that none of the refused values reached the module.
    const std::size_t before = remote.Rig.Module.Frames().size();

    CliResult refused = Cli(remote, {"set", "abc"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "kelvora-cli: not set: 'abc' is not a valid set point\n");
    // A comma is not taken as a decimal point. With --json the reason goes to standard output as
    // an object, while the exit status is still 1.
    refused = Cli(remote, {"--json", "set", "25,0"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(
        Json(refused.Out),
        Parse(
            R"({"error": {"code": -224, "message": "not set: '25,0' is not a valid set point"}})"));
    // A value that would break the line, or add a command, never leaves.
    refused = Cli(remote, {"set", "25\nSYST:WATCH"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, "kelvora-cli: not set: the value holds a control character\n");
    refused = Cli(remote, {"set", "25;*RST"});
    EXPECT_EQ(refused.Err, "kelvora-cli: not set: '25;*RST' is not a valid set point\n");
    // Beyond what a frame carries: refused as such, not clamped to the limits.
    refused = Cli(remote, {"--json", "set", "1e14"});
    // Compare 500 in the test above, which is clamped and sent: 1e14 is beyond the 65535 tenths
    // given as the range, and so it is an error.
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(Json(refused.Out), Parse(R"({"error": {"code": -224, "message":
        "not set: '1e14' is out of range: a set point is from -6553.5 to 6553.5 °C"}})"));
    // Covers all the refusals so far in one check: no frame has gone out since the mark.
    EXPECT_EQ(remote.Frames(before), Lines{});
    EXPECT_EQ(remote.Server.Clients(), 0u);

    // The run's own refusal, with its code.
    RemoteRig silent;
    // The value sent to this run is a good one; what stands in the way is the module. The code
    // therefore differs: -221 here, -224 for a bad value.
    silent.Rig.Module.Model.Channels[0].Silent = true;
    silent.Rig.Start();
    refused = Cli(silent, {"--json", "set", "25"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(Json(refused.Out), Parse(R"({"error": {"code": -221, "message":
        "not set: No set point can be sent: the module is not responding"}})"));

    // A name must lead to that run or to none. The unnamed run is still serving, yet the command
    // fails, and the path in the message shows the folder it looked in.
    const CliResult named = Cli(remote, {"--name", "lab-2", "read"});
    EXPECT_EQ(named.Status, 1);
    EXPECT_EQ(named.Err, "kelvora-cli: Kelvora is not running: there is no control socket at " +
                             remote.Runtime.path().toStdString() + "/kelvora/lab-2/control\n");

    // From here on no server is listening, so the checks after it cover what the program does by
    // itself.
    remote.Server.Close();
    const CliResult gone = Cli(remote, {"--json", "status"});
    EXPECT_EQ(gone.Status, 1);
    EXPECT_EQ(Json(gone.Out).value("error").toObject().value("message").toString().toStdString(),
              "Kelvora is not running: there is no control socket at " +
                  remote.SocketPath().toStdString());

    // A usage error is found without a server, and its status of 2 tells it apart from the 1 of a
    // command that failed.
    const CliResult usage = Cli(remote, {"sett", "25"});
    EXPECT_EQ(usage.Status, 2);
    EXPECT_EQ(usage.Err,
              "Unknown command 'sett': read, set VALUE, wait, status, watch, alarm, http-url or "
              "prometheus-targets.\n"
              "Try 'kelvora-cli --help'.\n");
    const CliResult help = Cli(remote, {"--help"});
    // Help that was asked for is a result: status 0 and standard output, where the usage error
    // above went to the error stream.
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Usage: kelvora-cli [options] read|set VALUE|wait|status|watch"),
              std::string::npos);
}

TEST(CliProgram, WatchPrintsEachReadingUntilStopped) {
    // Either signal must end the program in an orderly way, so both go through the same checks.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        RemoteRig remote;
        remote.Rig.Start(20.0);
        // Both forms watch the same run one after the other, text first, so the virtual times
        // expected for the text form are those of its first three polls.
        for (const bool json : {false, true}) {
            QProcess process;
            Start(process, remote, json ? QStringList{"watch", "--json"} : QStringList{"watch"});
            // The program must be counted as a watcher before virtual time moves on, or the first
            // reading could pass without it and a line would be lacking.
            ASSERT_TRUE(PumpUntil([&] { return remote.Server.Watchers() == 1; }));
            std::string out;
            for (int poll = 0; poll < 3; ++poll) {
                // One reading falls in these two seconds of virtual time.
                remote.Rig.Loop.RunFor(2000);
                ASSERT_TRUE(PumpUntil([&] {
                    out += process.readAllStandardOutput().toStdString();
                    // Counts the line breaks so far. The text form has a header, so its first poll
                    // gives 2 and its third 4; JSON has none and gives 1 and 3.
                    return std::count(out.begin(), out.end(), '\n') == poll + (json ? 1 : 2);
                }));
            }
            ::kill(static_cast<pid_t>(process.processId()), signal);
            const CliResult result = Finish(process);
            // Status 0 shows that the program caught the signal and ended by itself; ended by the
            // signal, it would be reported as -1.
            EXPECT_EQ(result.Status, 0);
            EXPECT_EQ(result.Err, "");
            // Finish returns only what the loop above had not read yet, so the two parts are
            // joined before the whole is checked.
            out += result.Out;
            // Its connection goes too, before the next watcher comes.
            EXPECT_TRUE(PumpUntil([&] { return remote.Server.Watchers() == 0; }));
            if (json) {
                EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
                const std::string first = out.substr(0, out.find('\n'));
                // The time is the virtual clock's at that poll (checked above
                // for the text form); the rest is the same whenever.
                QJsonObject line = Json(first);
                // Taking the time out of the object lets the rest be compared as a whole below.
                EXPECT_TRUE(line.take(QStringLiteral("time_utc"))
                                .toString()
                                .startsWith(QStringLiteral("2026-12-14T09:30:")))
                    << first;
                EXPECT_EQ(line, Parse(R"({
                    "channels": [{"channel": 1, "celsius": 21.5, "open": false},
                                 {"channel": 2, "celsius": 21.5, "open": false}],
                    "set_point_C": 20.0})"));
            } else {
                // The times lie 2 seconds apart, one line for each of the three polls.
                EXPECT_EQ(out, "time_utc,channel1_C,channel2_C,setpoint_C\n"
                               "2026-12-14T09:30:04.800Z,21.5,21.5,20.0\n"
                               "2026-12-14T09:30:06.800Z,21.5,21.5,20.0\n"
                               "2026-12-14T09:30:08.800Z,21.5,21.5,20.0\n");
            }
        }
    }

    // Kelvora going away ends it with the reason.
    RemoteRig remote;
    QProcess process;
    Start(process, remote, {"watch"});
    // Closing before the program has connected would test another case, the one with no control
    // socket.
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Watchers() == 1; }));
    remote.Server.Close();
    const CliResult result = Finish(process);
    // Ending because the server went away is a failure, unlike ending on a signal above.
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "kelvora-cli: Kelvora closed the control connection\n");
}

// A module whose controller does not answer has no reading: no number is
// made up for it.
TEST(CliProgram, NoReadingIsNoNumber) {
    RemoteRig remote;
    remote.Rig.Module.Model.Channels[0].Silent = true;
    remote.Rig.Module.Model.Channels[1].Silent = true;
    remote.Rig.Start();
    // Makes sure the run has reached the state this test is about before the program is asked.
    ASSERT_EQ(remote.Rig.Run.Link(), LinkState::NotResponding);
    // Its second channel never answered the probe either.
    const CliResult text = Cli(remote, {"read"});
    // Having no reading is an answer and not an error, so the status stays 0.
    EXPECT_EQ(text.Status, 0);
    EXPECT_EQ(text.Out, "1: no reading\n");
    const CliResult json = Cli(remote, {"read", "--json"});
    EXPECT_EQ(Json(json.Out),
              Parse(R"({"channels": [{"channel": 1, "celsius": null, "open": false}]})"));
    const CliResult status = Cli(remote, {"status", "--json"});
    // Null must be there as a value: a key left out would give an undefined value, which does not
    // equal null.
    EXPECT_EQ(Json(status.Out).value("limits_C"), QJsonValue(QJsonValue::Null));
}

// Beyond the server's limit of local clients, the cli says why it was
// refused, and --json gives the code.
TEST(CliProgram, ARefusalSaysWhy) {
    RemoteRig remote;
    // Holds the clients for the length of the test, since a place is free again once its client
    // goes.
    std::vector<std::unique_ptr<test::TestClient>> clients;
    for (std::size_t i = 0; i < ControlServer::MaxLocalClients; ++i)
        clients.push_back(std::make_unique<test::TestClient>(remote.SocketPath()));
    // The connections are taken in by the event loop, so the places are full only after it has
    // run.
    ASSERT_TRUE(
        PumpUntil([&] { return remote.Server.Clients() == ControlServer::MaxLocalClients; }));
    const CliResult text = Cli(remote, {"status"});
    EXPECT_EQ(text.Status, 1);
    // The 32 in both messages is the server's limit of local clients; when that constant changes,
    // these texts change with it.
    EXPECT_EQ(text.Err, "kelvora-cli: Kelvora refused the connection: too many local clients at "
                        "once (32); connection closed\n");
    const CliResult json = Cli(remote, {"--json", "read"});
    EXPECT_EQ(json.Status, 1);
    EXPECT_EQ(Json(json.Out), Parse(R"({"error": {"code": -300, "message":
        "Kelvora refused the connection: too many local clients at once (32); connection closed"}})"));
}

// Runs the rig's loop, a reading every 2 s of virtual time, until the cli
// has ended (at most `seconds` of virtual time).
CliResult RunUntilEnded(RemoteRig& remote, QProcess& process, int seconds) {
    // Counts virtual seconds in steps of two, so a limit of 120 means at most 60 rounds. The real
    // time spent is only what each round takes.
    for (int elapsed = 0; elapsed < seconds && process.state() != QProcess::NotRunning;
         elapsed += 2) {
        remote.Rig.Loop.RunFor(2000);
        remote.Rig.Settle();
        // The cli asks twice a second; its answers cross here.
        PumpUntil([&] { return process.state() == QProcess::NotRunning; }, 50);
    }
    // Reached also when the limit ran out first; Finish then gives the program some more real time
    // and reports a failure if it is still running.
    return Finish(process);
}

TEST(CliProgram, WaitUntilSettled) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    // Within the default band (1.0 °C) from now on; settled after 60 s.
    remote.Rig.Module.Model.Channels[0].Temperature = 20.4;
    // Started by hand and not through Cli, because the wait ends only if virtual time moves while
    // the program runs.
    QProcess waiting;
    Start(waiting, remote, {"wait", "--timeout", "600"});
    // Holds the clock until the program is connected, so that the virtual seconds do not run out
    // before it has asked.
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    // Twice the 60 seconds that settling takes, which leaves room for the program's own start.
    const CliResult settled = RunUntilEnded(remote, waiting, 120);
    EXPECT_EQ(settled.Status, 0);
    // Without --json a wait that succeeds prints nothing: the exit status is the answer.
    EXPECT_EQ(settled.Out, "");
    EXPECT_EQ(settled.Err, "");

    // set --wait: the value sent, then settled at it.
    remote.Rig.Module.Model.Channels[0].Temperature = 25.2;
    QProcess setting;
    Start(setting, remote, {"set", "25", "--wait", "--json"});
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    const CliResult json = RunUntilEnded(remote, setting, 120);
    EXPECT_EQ(json.Status, 0);
    QJsonObject outcome = Json(json.Out);
    // The time waited depends on the machine, so it is taken out and only has to be above 0;
    // everything else is compared exactly.
    EXPECT_GT(outcome.take(QStringLiteral("waited_s")).toDouble(), 0.0);
    EXPECT_EQ(outcome, Parse(R"({"set_point_C": 25.0, "clamped": false, "outcome": "settled",
                                 "settled": true, "celsius": 25.2})"));
}

TEST(CliProgram, WaitGivesUpAtItsTimeOutAndWhenTheModuleIsLost) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    // Ten degrees above the set point, far outside the band of 1.0, so this run cannot settle.
    remote.Rig.Module.Model.Channels[0].Temperature = 30.0;
    // Lets one reading come in, so the message below can quote 30.0.
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();
    // Never within the band: the time-out, in real time, ends it.
    const CliResult late = Cli(remote, {"wait", "--timeout", "1"});
    EXPECT_EQ(late.Status, 1);
    EXPECT_EQ(late.Err, "kelvora-cli: not settled within 1 s (channel 1 30.0 °C, set point "
                        "20.0 °C)\n");

    QProcess waiting;
    // Given no time-out, so that only the loss of the module can end it.
    Start(waiting, remote, {"wait", "--json"});
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.Clients() == 1; }));
    remote.Rig.Module.Unplug();
    const CliResult lost = RunUntilEnded(remote, waiting, 30);
    EXPECT_EQ(lost.Status, 1);
    QJsonObject outcome = Json(lost.Out);
    // The time waited differs from run to run and is left out of the comparison.
    outcome.remove(QStringLiteral("waited_s"));
    // The last temperature must not be passed off as current: celsius is null once the module is
    // gone, while the set point is still told.
    EXPECT_EQ(outcome, Parse(R"({"outcome": "module lost", "settled": false, "celsius": null,
                                 "set_point_C": 20.0})"));

    // Lost and back between two asks: the QUEStionable register kept it.
    remote.Rig.Module.Plug();
    remote.Rig.Watch.Fire();
    remote.Rig.Settle();
    // The next part needs a running link to lose again, so it goes no further without one.
    ASSERT_EQ(remote.Rig.Run.Link(), LinkState::Running);
    QProcess again;
    Start(again, remote, {"set", "21", "--wait"});
    // First the set must be seen pending and then, below, done. Unplugging before that would make
    // the set itself fail, not the wait that follows it.
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.PendingOperations() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return remote.Server.PendingOperations() == 0; }, 10'000));
    remote.Rig.Module.Unplug();
    // Readings come every 2 seconds, so 2.5 seconds are enough for one to fall while the module is
    // away.
    remote.Rig.Loop.RunFor(2500);
    remote.Rig.Settle();
    remote.Rig.Module.Plug();
    remote.Rig.Watch.Fire();
    remote.Rig.Settle();
    const CliResult blink = RunUntilEnded(remote, again, 30);
    EXPECT_EQ(blink.Status, 1);
    // The value had been sent and printed before the loss, so standard output keeps it although
    // the command fails.
    EXPECT_EQ(blink.Out, "21.0\n");
    // Asked after the return (the register kept the loss), or, on a slow
    // machine where the client's real-time ask comes sooner in the run's
    // virtual time, while the module was away or the run was starting up again.
    EXPECT_TRUE(blink.Err == "kelvora-cli: the module was lost while waiting\n" ||
                blink.Err == "kelvora-cli: the module was lost while waiting (DISCONNECTED)\n" ||
                blink.Err == "kelvora-cli: the module was lost while waiting (STARTING)\n")
        << blink.Err;
}

// A run beside the rig's, in its runtime folder, under a name, with the port
// record the program keeps.
struct NamedRun {
    // Gives both channels the same temperature before the rig starts, so the reading printed tells
    // which run answered. The server then listens under the name, and the port record is written
    // last, beside the socket. Listen and Write return an empty text on success.
    NamedRun(const QString& name, const PortRecord& port, const std::string& description,
             double celsius)
        : Rig(test::TwoChannelHeatCool(), description) {
        Rig.Module.Model.Channels[0].Temperature = celsius;
        Rig.Module.Model.Channels[1].Temperature = celsius;
        Rig.Start(20.0);
        EXPECT_EQ(Server.Listen(name), "");
        Record = std::make_unique<HeldPortRecord>(Server.SocketPath());
        EXPECT_EQ(Record->Write(port), "");
    }

    // The rig comes first because the server is built on its run. Members go in reverse order, so
    // the record goes first, then the server, and the rig last.
    test::RunRig Rig;
    ControlServer Server{Rig.Run, QStringLiteral("1.7.0")};
    // Made in the constructor's body, because it takes its place from the server's socket path
    // once the run has its name.
    std::unique_ptr<HeldPortRecord> Record;
};

// Without --name: the only run there is, whatever its name; the run without
// a name when it runs; with several named ones, the list and exit 2 for
// every command, and nothing sent to any.
TEST(CliProgram, WithoutANameTheOnlyRunOrAListOfThem) {
    RemoteRig remote;
    remote.Rig.Start(20.0);
    // Only the server of the unnamed run goes; its rig stays for the runtime folder that the named
    // runs share.
    remote.Server.Close();
    NamedRun heater(QStringLiteral("1-1"), {"1-1", "/dev/ttyUSB0"}, "Heater Module", 30.0);
    const CliResult only = Cli(remote, {"read"});
    EXPECT_EQ(only.Status, 0) << only.Err;
    EXPECT_EQ(only.Out, "1: 30.0 °C  2: 30.0 °C\n");
    EXPECT_EQ(Json(Cli(remote, {"--json", "status"}).Out).value("model").toString(),
              "Heater Module");

    // Held by pointer so that this run can be ended in the middle of the test.
    auto oven =
        std::make_unique<NamedRun>(QStringLiteral("oven"), PortRecord{}, "Heat/Cool Module", 40.0);
    // The frames of both modules together; the same sum is taken again after all the commands that
    // must not reach either.
    const std::size_t sentBefore =
        heater.Rig.Module.Frames().size() + oven->Rig.Module.Frames().size();
    // A run with no port on record shows a dash in each of the port's columns.
    const std::string list = "kelvora-cli: 2 Kelvoras are running; say which with --name NAME:\n"
                             "  1-1   Heater Module     port 1-1  /dev/ttyUSB0\n"
                             "  oven  Heat/Cool Module  -         -\n";
    // Holds commands that would change the module or wait a long time as well as plain reads: each
    // must stop at the list before doing its work.
    const QStringList commands[] = {{"read"},
                                    {"set", "25"},
                                    {"status"},
                                    {"watch"},
                                    {"wait"},
                                    {"http-url"},
                                    {"set", "-5", "--wait"},
                                    {"wait", "--timeout", "5"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CliResult several = Cli(remote, command);
        // Status 2, as for a usage error, because the command line has to be changed: it needs a
        // name.
        EXPECT_EQ(several.Status, 2);
        EXPECT_EQ(several.Out, "");
        EXPECT_EQ(several.Err, list);
    }
    // The same list as data: what the text shows as a dash is null here.
    const CliResult json = Cli(remote, {"--json", "read"});
    EXPECT_EQ(json.Status, 2);
    EXPECT_EQ(Json(json.Out), Parse(R"({"error": {
        "message": "2 Kelvoras are running; say which with --name NAME",
        "runs": [{"name": "1-1", "model": "Heater Module", "port": "1-1", "node": "/dev/ttyUSB0",
                  "url": null},
                 {"name": "oven", "model": "Heat/Cool Module", "port": null, "node": null,
                  "url": null}]}})"));
    // A run that serves a page: its address in a column of its own.
    QString error;
    // One run with an address is enough to give the list a further column, in which the other run
    // shows a dash.
    ASSERT_TRUE(WriteHttpUrlRecord(HttpUrlRecordPath(heater.Server.SocketPath()),
                                   QStringLiteral("http://127.0.0.1:8251/"), error));
    EXPECT_EQ(Cli(remote, {"status"}).Err,
              "kelvora-cli: 2 Kelvoras are running; say which with --name NAME:\n"
              "  1-1   Heater Module     port 1-1  /dev/ttyUSB0  http://127.0.0.1:8251/\n"
              "  oven  Heat/Cool Module  -         -             -\n");
    const QJsonObject paged = Json(Cli(remote, {"--json", "status"}).Out);
    EXPECT_EQ(paged.value("error").toObject().value("runs").toArray()[0].toObject().value("url"),
              "http://127.0.0.1:8251/");
    // Takes the address away again, so the checks that follow start without a page on record.
    QFile::remove(HttpUrlRecordPath(heater.Server.SocketPath()));
    // The sum is unchanged, so the set commands in the list above sent nothing to either module.
    EXPECT_EQ(heater.Rig.Module.Frames().size() + oven->Rig.Module.Frames().size(), sentBefore);
    // The listing's questions have gone with it.
    EXPECT_TRUE(PumpUntil([&] { return heater.Server.Clients() + oven->Server.Clients() == 0; }));
    const CliResult named = Cli(remote, {"--name", "oven", "read"});
    EXPECT_EQ(named.Status, 0);
    EXPECT_EQ(named.Out, "1: 40.0 °C  2: 40.0 °C\n");

    // Its run gone (its record with it), the other is the only one again.
    oven.reset();
    // A name is no longer needed: the run at 30.0 answers, with nothing left over from the one
    // that ended.
    EXPECT_EQ(Cli(remote, {"read"}).Out, "1: 30.0 °C  2: 30.0 °C\n");

    // The run without a name is the one without --name, as it always was.
    ASSERT_EQ(remote.Server.Listen(), "");
    HeldPortRecord unnamed(remote.SocketPath());
    // An empty record: this run has neither a name nor a port to tell.
    ASSERT_EQ(unnamed.Write({}), "");
    // Two runs are up again, yet no list is printed: the unnamed one is preferred. Its 21.5 tells
    // it from the named run's 30.0.
    const CliResult first = Cli(remote, {"read"});
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(first.Out, "1: 21.5 °C  2: 21.5 °C\n");
}

// A run whose alarms the control server serves, through a keeper as the
// program's.
struct AlarmedRemote {
    // The server keeps a pointer to the keeper, set once all members exist. The destructor clears
    // it first, because the keeper is destroyed before the server inside remote.
    AlarmedRemote() { remote.Server.SetAlarmKeeper(&keeper); }
    ~AlarmedRemote() { remote.Server.SetAlarmKeeper(nullptr); }
    // A copy would clear or share a pointer that belongs to the first object's keeper, so copying
    // is ruled out.
    AlarmedRemote(const AlarmedRemote&) = delete;
    AlarmedRemote& operator=(const AlarmedRemote&) = delete;

    // The order matters: the engine is built on this rig's run and the keeper on the engine.
    RemoteRig remote;
    AlarmEngine engine{remote.Rig.Run, AlarmSettings{}};
    AlarmSettingsKeeper keeper{engine, nullptr};
};

TEST(CliProgram, AlarmListsTheSettingsAndChangesOne) {
    AlarmedRemote alarmed;
    RemoteRig& remote = alarmed.remote;
    // Above the limit of 22.5 set below, so that alarm has something to report.
    remote.Rig.Module.Model.Channels[0].Temperature = 23.7;
    remote.Rig.Start(20.0);

    // Below the reading: the next reading raises it.
    const CliResult set = Cli(remote, {"alarm", "high", "22.5"});
    EXPECT_EQ(set.Status, 0) << set.Err;
    EXPECT_EQ(set.Err, "");
    // With no --channel the limit goes to channel 1, index 0 here, and giving a value also turns
    // the alarm on.
    EXPECT_TRUE(alarmed.engine.Settings().Channels[0].HighOn);
    // Settings alone raise nothing; a new reading has to come in and be compared with them.
    remote.Rig.Loop.RunFor(2000);
    remote.Rig.Settle();

    const CliResult list = Cli(remote, {"alarm"});
    EXPECT_EQ(list.Status, 0);
    EXPECT_EQ(list.Out,
              "active:         HIGH1\n"
              "channel 1:      high 22.5 \u00B0C on, low 5.0 \u00B0C off, sensor-open on\n"
              "channel 2:      high 40.0 \u00B0C off, low 5.0 \u00B0C off, sensor-open on\n"
              "link-lost:      on\n"
              "not-responding: on\n"
              "reached:        off (within \u00B11.0 \u00B0C for 60 s)\n"
              "hysteresis:     0.5 \u00B0C\n");

    // Channel 2, a negative limit, switches turned off and the run's settings.
    for (const QStringList& arguments :
         {QStringList{"alarm", "low", "-5", "--channel", "2"},
          QStringList{"alarm", "sensor-open", "off", "--channel", "1"},
          QStringList{"alarm", "link-lost", "off"}, QStringList{"alarm", "reached-time", "90"},
          QStringList{"alarm", "high", "off"}}) {
        // Each command changes one setting and must leave the others as they are; the full listing
        // afterwards shows the sum of all five.
        const CliResult result = Cli(remote, arguments);
        EXPECT_EQ(result.Status, 0) << arguments.join(' ').toStdString() << ": " << result.Err;
    }
    const CliResult json = Cli(remote, {"--json", "alarm"});
    EXPECT_EQ(json.Status, 0);
    // Turning a limit off keeps its value: channel 1 still has 22.5, only not on, and the alarm it
    // had raised is no longer active. Likewise the reached time goes from 60 to 90 while that
    // alarm stays off.
    EXPECT_EQ(Json(json.Out), Parse(R"({"active": [],
        "channels": [{"channel": 1, "high": {"on": false, "threshold_C": 22.5},
                      "low": {"on": false, "threshold_C": 5.0}, "sensor_open": false},
                     {"channel": 2, "high": {"on": false, "threshold_C": 40.0},
                      "low": {"on": true, "threshold_C": -5.0}, "sensor_open": true}],
        "link_lost": false, "not_responding": true,
        "reached": {"on": false, "band_C": 1.0, "seconds": 90}, "hysteresis_C": 0.5})"))
        << json.Out;
}

TEST(CliProgram, AlarmRefusesABadValueWithKelvorasSentence) {
    AlarmedRemote alarmed;
    RemoteRig& remote = alarmed.remote;
    remote.Rig.Start(20.0);
    // A low limit of 20 turned on, so that the high limit of 10 tried next would lie below it.
    ASSERT_EQ(Cli(remote, {"alarm", "low", "20"}).Status, 0);
    // Taken after the accepted change and compared at the end, to show that no refused command
    // altered a setting.
    const AlarmSettings before = alarmed.keeper.Settings();
    // The same change the command will ask for, applied directly to get the sentence. The expected
    // text thus follows the wording in the code, and the check is that the program passes it on
    // unaltered.
    AlarmSettingsChange crossing;
    crossing.Channels[0].High = 10.0;
    crossing.Channels[0].HighOn = true;
    const std::string sentence = ApplyAlarmChange(before, crossing).Problem;
    // An empty sentence would mean the change was accepted, and the comparison below would then
    // prove nothing.
    ASSERT_FALSE(sentence.empty());

    const CliResult refused = Cli(remote, {"alarm", "high", "10"});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "kelvora-cli: not set: " + sentence + "\n");
    const CliResult json = Cli(remote, {"--json", "alarm", "high", "2000", "--channel", "2"});
    // Here the value is a proper number but beyond what a limit may be: 2000 against an upper
    // bound of 1000.0.
    EXPECT_EQ(json.Status, 1);
    EXPECT_EQ(Json(json.Out),
              Parse("{\"error\": {\"code\": -222, \"message\": \"not set: The high limit of "
                    "channel 2 must be from -100.0 to 1000.0 \u00B0C, not 2000.0 \u00B0C.\"}}"))
        << json.Out;
    // Not a number, nor on or off: refused before anything is sent.
    for (const QStringList& arguments :
         {QStringList{"alarm", "high", "40;*RST"}, QStringList{"alarm", "link-lost", "yes"},
          QStringList{"alarm", "hysteresis", "off"}}) {
        const CliResult bad = Cli(remote, arguments);
        EXPECT_EQ(bad.Status, 1) << arguments.join(' ').toStdString();
        // The quote after the colon shows that the message names the value as it was typed.
        EXPECT_NE(bad.Err.find("not set: '"), std::string::npos) << bad.Err;
    }
    EXPECT_EQ(alarmed.keeper.Settings(), before);
}

} // namespace
} // namespace kelvora
