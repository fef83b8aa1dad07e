// The web server in the program's own pieces, against a run on the virtual
// module and clock, with a real HTTP client: a Set through the API reaches
// the module as the window's would, live clients of either form hold the
// state /api/state gives, a program is paused, resumed and stopped, and a
// log that grows while it is downloaded keeps its length.
#include "web/web_remote.h"

#include "program/program_file.h"
#include "program/program_runner.h"
#include "remote/support/remote_rig.h"
#include "run/support/run_rig.h"
#include "trend/live_history.h"
#include "web/support/web_client.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Answer = test::WebAnswer;

// Joins the virtual run to a real server on the loopback address and a real HTTP client. The run
// moves on virtual time and the network on real time, so the tests alternate between RunFor for
// the first and pumping for the second.
struct ServerRig {
    // The body runs once the members exist, so Web can be started here. The error is stored
    // because ASSERT cannot be used in a constructor; the tests check it before anything else. The
    // token is read after the start, from the same file the start was given.
    ServerRig() {
        Rig.Clock.SetUtcMs(1'797'000'000'000);
        Error = test::StartOnLoopback(Web, Home.filePath(QStringLiteral("http-token")));
        Token = test::ReadToken(Home.filePath(QStringLiteral("http-token")));
    }

    // Web.Url() ends in a slash, so the leading one of the path is dropped to avoid two. The path
    // may carry a query. With withToken false an empty token is passed, which the tests use for a
    // client that has none.
    Answer Ask(const QByteArray& method, const QString& path, const QByteArray& body = {},
               bool withToken = true) {
        return test::AskWeb(Client, QUrl(Web.Url() + path.mid(1)), method, body,
                            withToken ? Token : QByteArray());
    }

    // The order of the members matters. Program, History and Web are built with references to Rig
    // and to one another, so they must come after what they use; destruction then runs in reverse
    // and takes Web down before the run it refers to.
    QTemporaryDir Home;
    test::RunRig Rig;
    test::VirtualTimer ProgramTimer{Rig.Loop, 100};
    ProgramRunner Program{Rig.Run, ProgramTimer};
    // The server reads this through the lambda given to Web, at the time it asks, so a test can
    // name a log after the server is up.
    QString LogFile;
    LiveHistory History{Rig.Run};
    WebRemote Web{WebRemote::Setup{Rig.Run, &Program, History.History(), QStringLiteral("lab"),
                                   QStringLiteral("1.7.0"), [this] { return LogFile; }}};
    QNetworkAccessManager Client;
    // Moves virtual time on by 10 ms a call, and only while the run is busy. At rest the clock
    // stands still however long a request takes, so quiet stretches need an explicit RunFor.
    test::PumpingVirtualTime Pumping{[this] {
        if (Rig.Run.Busy())
            Rig.Loop.RunFor(10);
    }};
    QString Error;
    QByteArray Token;
};

// Compares the API with the window's Set by their effect on the module: the same set point is
// given to a second rig directly, and the frames of the two must agree.
TEST(WebServer, ASetThroughTheApiIsTheWindowsSetAction) {
    ServerRig web;
    ASSERT_EQ(web.Error, QString());
    web.Rig.Start();
    // The number of frames so far; later checks look only at what came after it.
    const std::size_t mark = web.Rig.Module.Frames().size();

    EXPECT_EQ(web.Ask("POST", "/api/setpoint", R"({"celsius": 25})", false).Status, 401);
    EXPECT_EQ(web.Ask("POST", "/api/setpoint", R"({"celsius": "hot"})").Status, 400);
    EXPECT_EQ(web.Rig.Module.Frames().size(), mark); // nothing refused reached the module

    // Taken before the request is sent, so that the pause measured below covers the whole way from
    // asking to sending.
    const std::uint32_t asked = web.Rig.Clock.GetTickCount();
    // 150 is above the module's limit but is accepted all the same: the value is clamped on its
    // way to the module, and the state reports that further down.
    const Answer accepted = web.Ask("POST", "/api/setpoint", R"({"celsius": 150})");
    ASSERT_EQ(accepted.Status, 202) << accepted.Body.toStdString();
    // The ticket identifies this request; the same number must turn up in the list of requests in
    // /api/state.
    const double ticket = accepted.Json().value("ticket").toDouble();
    EXPECT_GT(ticket, 0);
    // 202 says only that the Set was taken on. The frames can be compared once the run is no
    // longer busy.
    test::PumpUntil([&] { return !web.Rig.Run.Busy(); }, 10'000);
    web.Rig.Settle();

    // The frames the window's Set of the same value sends, after its 2-second pause.
    test::RunRig reference;
    reference.Start();
    const std::size_t referenceMark = reference.Module.Frames().size();
    test::SetAndWait(reference.Run, reference.Loop, "150");
    reference.Settle();
    // Keeps the lines that begin with "*P" or "#P"; rfind with position 0 is a test for a prefix.
    // Whatever else the two rigs exchanged is left out, since it depends on how long each has been
    // running.
    const auto setPointFrames = [](const std::vector<std::string>& lines) {
        std::vector<std::string> frames;
        for (const std::string& line : lines)
            if (line.rfind("*P", 0) == 0 || line.rfind("#P", 0) == 0)
                frames.push_back(line);
        return frames;
    };
    const std::vector<std::string> expected = setPointFrames(reference.Lines(referenceMark));
    // Without this, two empty lists would count as equal, and front() below would have nothing to
    // return.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(setPointFrames(web.Rig.Lines(mark)), expected);
    // One tick means the frame went out once, not repeated. The window above the 2000 ms pause is
    // 100 ms wide, ten of the 10 ms steps in which time is pumped. Unsigned subtraction keeps the
    // difference right even if the tick counter wraps.
    const std::vector<std::uint32_t> ticks = web.Rig.TicksOf(expected.front(), mark);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_GE(ticks[0] - asked, 2000u);
    EXPECT_LT(ticks[0] - asked, 2100u);

    const QJsonObject state = web.Ask("GET", "/api/state").Json();
    // The state shows the set point that was really sent, 100.0, not the 150 asked for; "clamped"
    // in the request's entry tells the client why.
    EXPECT_EQ(state.value("setpoint").toDouble(), 100.0);
    EXPECT_TRUE(state.value("control").toBool());
    const QJsonObject request = state.value("requests").toArray().last().toObject();
    EXPECT_EQ(request.value("ticket").toDouble(), ticket);
    EXPECT_EQ(request.value("state").toString(), "sent");
    EXPECT_TRUE(request.value("clamped").toBool());
    // The state can be read without a token, but "control" is then false: it tells a client
    // whether its own requests to change something would be accepted.
    EXPECT_FALSE(web.Ask("GET", "/api/state", {}, false).Json().value("control").toBool());
}

// A page's live connection that holds the state as it is told: the hello's,
// then each update's whole state or its changes.
struct LivePage {
    // The signals are connected before the socket is opened, so neither the connection nor the
    // first message can be missed. The hello is captured by value because it is sent later, when
    // the caller's argument may be gone. The handlers hold this, so a page must stay where it was
    // built.
    LivePage(const QString& url, const QByteArray& hello) {
        QObject::connect(&Socket, &QWebSocket::connected,
                         [this, hello] { Socket.sendTextMessage(QString::fromUtf8(hello)); });
        QObject::connect(&Socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            // The server's hello carries a whole state, the base that later changes are laid over.
            // It is not counted as an update.
            if (message.value("type") == QStringLiteral("hello")) {
                State = message.value("state").toObject();
                return;
            }
            ++Updates;
            // Either form of update is handled, whichever the server sends. A whole state replaces
            // the one held; in the other case "state" is missing and the one held is kept.
            if (message.value("state").isObject())
                State = message.value("state").toObject();
            // If "changes" is missing this is an empty object and the loop below does nothing.
            // Changes work on top-level members: insert replaces a member entirely, so a nested
            // object must arrive complete. The boolean added to Changes counts as 1 or 0.
            const QJsonObject changes = message.value("changes").toObject();
            Changes += message.contains(QStringLiteral("changes"));
            for (auto it = changes.begin(); it != changes.end(); ++it)
                State.insert(it.key(), it.value());
        });
        Socket.open(QUrl(url));
    }
    // The state but for the moment it was made and who asked.
    QJsonObject Held() const {
        // Works on a copy. "control" has to go because these pages send no token while the state
        // they are compared with is asked for with one.
        QJsonObject held = State;
        held.remove(QStringLiteral("time"));
        held.remove(QStringLiteral("control"));
        return held;
    }

    QWebSocket Socket;
    QJsonObject State;
    // Messages after the hello, of either form; Changes counts those among them that carried
    // changes.
    int Updates = 0;
    int Changes = 0;
};

// Three pages follow one run, one by whole states, one by changes and one by changes after joining
// late. They must end up holding what /api/state answers. A change the server failed to send would
// stay wrong in a page that follows changes.
TEST(WebServer, LiveClientsOfEitherFormHoldTheStateTheApiGives) {
    ServerRig web;
    ASSERT_EQ(web.Error, QString());
    web.Rig.Start();
    // The port is taken from the running server's own address, so the test does not depend on a
    // fixed one.
    const QString url = QStringLiteral("ws://127.0.0.1:%1/ws").arg(QUrl(web.Web.Url()).port());
    LivePage changes(url, R"({"updates":"changes"})");
    LivePage whole(url, "{}");
    // Both pages must have their first state before time moves on; otherwise one could miss
    // updates the other gets, and the comparison of their counts at the end would not hold.
    ASSERT_TRUE(
        test::PumpUntil([&] { return !changes.State.isEmpty() && !whole.State.isEmpty(); }));

    // Quiet polls: one update each.
    web.Rig.Loop.RunFor(1'000);
    const int before = changes.Updates;
    const std::size_t polls = web.Rig.Events.Taken.size();
    web.Rig.Loop.RunFor(60'000);
    // Events happen on virtual time at once, but the messages cross a real socket, so the count
    // catches up only while events are pumped.
    ASSERT_TRUE(test::PumpUntil([&] {
        return changes.Updates - before == static_cast<int>(web.Rig.Events.Taken.size() - polls);
    }));
    // Shows that polling really went on, roughly once in two seconds over the 60; with no events
    // at all the equality above would hold as 0 == 0.
    EXPECT_GE(web.Rig.Events.Taken.size() - polls, 29u);

    // A Set, a client that joins meanwhile, the module away and back.
    ASSERT_EQ(web.Ask("POST", "/api/setpoint", R"({"celsius": 31.5})").Status, 202);
    // This page starts from a state taken while the Set is still on its way, so its hello and the
    // changes that follow must fit together without a gap.
    LivePage joined(url, R"({"updates":"changes"})");
    ASSERT_TRUE(test::PumpUntil([&] { return !joined.State.isEmpty(); }));
    web.Rig.Loop.RunFor(20'000);
    web.Rig.Module.Unplug();
    web.Rig.Loop.RunFor(10'000);
    web.Rig.Module.Plug();
    web.Rig.Watch.Fire();
    web.Rig.Loop.RunFor(20'000);
    web.Rig.Settle();

    const QJsonObject state = web.Ask("GET", "/api/state").Json();
    // Proves that the module was lost and found again. Without it the pages could agree merely
    // because nothing had happened. The set point in the next line does the same for the Set.
    ASSERT_EQ(state.value("counters").toObject().value("reconnects").toInt(), 1);
    ASSERT_EQ(state.value("setpoint").toDouble(), 31.5);
    // Leaves out the same two members as LivePage::Held(), so the objects can be compared as a
    // whole.
    QJsonObject expected = state;
    expected.remove(QStringLiteral("time"));
    expected.remove(QStringLiteral("control"));
    for (LivePage* page : {&changes, &whole, &joined}) {
        // The last updates may still be on their way, so each page is given time to reach the
        // expected state instead of being compared at once.
        EXPECT_TRUE(test::PumpUntil([&] { return page->Held() == expected; }))
            << QJsonDocument(page->Held()).toJson().toStdString() << " against "
            << QJsonDocument(expected).toJson().toStdString();
    }
    // Makes sure the two pages really used different forms: many messages with changes for one,
    // none for the other. Both must still get equally many updates, as they were connected for the
    // same time; the late page is left out of that count.
    EXPECT_GT(changes.Changes, 50);
    EXPECT_EQ(whole.Changes, 0);
    EXPECT_EQ(changes.Updates, whole.Updates);
}

// Follows the program through its phases by HTTP and checks the runner's own phase beside the
// answers, so an answer that only claimed success would be noticed.
TEST(WebServer, AProgramPausedResumedAndStopped) {
    ServerRig web;
    ASSERT_EQ(web.Error, QString());
    web.Rig.Start();
    // With no program under way there is nothing to pause or stop, and the request is refused as a
    // conflict, 409, though its form is right.
    EXPECT_EQ(web.Ask("POST", "/api/program/pause").Status, 409);
    EXPECT_EQ(web.Ask("POST", "/api/program/stop").Status, 409);

    const ProgramReading program = ReadProgram(
        R"({"steps": [{"type": "hold", "minutes": 10}], "end": {"action": "set", "to": 18}})",
        "hold.json");
    ASSERT_TRUE(program.Read);
    // Start answers with an error text, empty when the program has started.
    ASSERT_EQ(web.Program.Start(*program.Read, "hold.json"), "");
    web.Rig.Loop.RunFor(3'000);

    EXPECT_EQ(web.Ask("POST", "/api/program/pause", {}, false).Status, 401);
    // A request without the token must leave the program as it was, not just answer 401.
    EXPECT_EQ(web.Program.Phase(), ProgramPhase::Running);
    const Answer paused = web.Ask("POST", "/api/program/pause");
    EXPECT_EQ(paused.Status, 200);
    EXPECT_EQ(paused.Json().value("program").toObject().value("state").toString(), "paused");
    EXPECT_EQ(web.Program.Phase(), ProgramPhase::Paused);
    // Pausing twice is a conflict as well, not a second success.
    EXPECT_EQ(web.Ask("POST", "/api/program/pause").Status, 409);
    EXPECT_EQ(web.Ask("POST", "/api/program/resume").Status, 200);
    EXPECT_EQ(web.Program.Phase(), ProgramPhase::Running);
    // Reading methods must change nothing: GET on stop is refused by its method, and the POST
    // after it still finds a program to stop.
    EXPECT_EQ(web.Ask("GET", "/api/program/stop").Status, 405);
    EXPECT_EQ(web.Ask("POST", "/api/program/stop").Status, 200);
    EXPECT_EQ(web.Program.Phase(), ProgramPhase::Idle);
    web.Rig.Loop.RunFor(5'000);
    web.Rig.Settle();
    // The hold had almost its whole ten minutes left, so 18 °C, 180 in tenths, can only come from
    // the stop: stopping carries out the program's "end" as well.
    EXPECT_EQ(web.Rig.Run.Snapshot().SetPointTenths, 180); // the end action
}

// XDG_CONFIG_HOME for one test, and as it was after it.
class ConfigHome {
public:
    // The old value is saved by the initializers, before the body replaces it. m_was is kept apart
    // because a variable that is unset and one that is set but empty both read as empty. An object
    // of this class should be declared before the server's rig, so that the folder applies from
    // the start and outlives the rig.
    ConfigHome()
        : m_before(qgetenv("XDG_CONFIG_HOME")),
          m_was(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", m_folder.path().toLocal8Bit());
    }
    // Restores exactly what was there: an unset variable is removed again, not left behind empty,
    // so later tests in the same process see their usual environment.
    ~ConfigHome() {
        if (m_was)
            qputenv("XDG_CONFIG_HOME", m_before);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Only the path; the folder does not exist until a test creates it.
    QString Programs() const { return m_folder.filePath(QStringLiteral("kelvora/programs")); }

private:
    QTemporaryDir m_folder;
    QByteArray m_before;
    bool m_was;
};

// ASSERT leaves only this function, not the calling test, which goes on after a failure. The file
// is closed, and so written out, when it goes out of scope.
void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A plan as /api/program/plan gives it: (ms from its time, °C).
std::vector<std::pair<double, double>> PlanAhead(const QJsonObject& answer) {
    // The time and the points come from one answer, so the differences do not depend on when the
    // request was made and can be compared with fixed numbers. An empty plan gives an empty
    // vector.
    std::vector<std::pair<double, double>> plan;
    const double now = answer.value("time").toDouble();
    for (const QJsonValue& point : answer.value("plan").toArray())
        plan.emplace_back(point.toArray().at(0).toDouble() - now, point.toArray().at(1).toDouble());
    return plan;
}

// Takes programs from a folder of the test's own and from uploads, first those that must be
// refused and then two that run, and at the end looks at the set points the module received.
TEST(WebServer, ProgramsListedRunByNameOrUploadedAndThePlanAhead) {
    ConfigHome config;
    // Creates the programs folder and, inside it, a directory whose name looks like a program's.
    // It must be neither listed nor run.
    ASSERT_TRUE(QDir().mkpath(config.Programs() + QStringLiteral("/folder.json")));
    WriteFile(config.Programs() + QStringLiteral("/a.json"),
              R"({"steps": [{"type": "hold", "minutes": 10}]})");
    WriteFile(config.Programs() + QStringLiteral("/B.json"),
              R"({"steps": [{"type": "hold", "minutes": 1}]})");
    WriteFile(config.Programs() + QStringLiteral("/bad.json"),
              R"({"steps": [{"type": "hold", "minutes": -5}]})");
    WriteFile(config.Programs() + QStringLiteral("/notes.txt"), "not a program");
    WriteFile(config.Programs() + QStringLiteral("/.hidden.json"), "{}");
    ServerRig web;
    ASSERT_EQ(web.Error, QString());
    web.Rig.Start();
    const std::size_t mark = web.Rig.Module.Frames().size();

    // The folder's programs, for the token's holder alone.
    EXPECT_EQ(web.Ask("GET", "/api/programs", {}, false).Status, 401);
    // The list goes by file name: a.json comes before B.json regardless of case, and bad.json is
    // listed although it cannot be run. The text file, the hidden file and the directory are left
    // out.
    EXPECT_EQ(web.Ask("GET", "/api/programs").Json(),
              QJsonDocument::fromJson(
                  R"({"programs": [{"name": "a.json"}, {"name": "B.json"}, {"name": "bad.json"}]})")
                  .object());
    EXPECT_EQ(web.Ask("POST", "/api/programs").Status, 405);

    // Refused, each with what is wrong, and nothing sent.
    const struct {
        const char* Path;
        QByteArray Body;
        int Status;
        // nullptr where only the status is checked, for the body that is not JSON.
        const char* Error;
    } refusals[] = {
        {"/api/program/run", R"({"name": "../outside.json"})", 400,
         "a program is named by its file in the programs folder alone, without a path"},
        {"/api/program/run", R"({"name": "none.json"})", 404,
         "no program none.json in the programs folder"},
        {"/api/program/run", R"({"name": "folder.json"})", 404,
         "no program folder.json in the programs folder"},
        {"/api/program/run", R"({"name": "bad.json"})", 400,
         "bad.json: step 1 (hold): negative duration -5"},
        {"/api/program/run", R"({"file": "a.json"})", 400,
         "unknown member 'file': the body is {\"name\": <program>}"},
        {"/api/program/run", R"({"name": "a.json", "name": "b.json"})", 400,
         "the member 'name' is given twice"},
        {"/api/program/upload", R"({"steps": []})", 400,
         "uploaded program: the program has no steps"},
        {"/api/program/upload?name=heat.json",
         R"({"steps": [{"type": "ramp", "to": 150, "rate": 1}]})", 400,
         "heat.json: step 1 (ramp): target 150.0 °C is above the module's upper limit 100.0 °C"},
        {"/api/program/upload?name=a%2Fb.json", R"({"steps": []})", 400,
         "a program's name is a file name alone, without a path"},
        {"/api/program/upload?name=a.json&name=b.json", R"({"steps": []})", 400,
         "name is given twice"},
        {"/api/program/upload?file=a.json", R"({"steps": []})", 400,
         "unknown parameter 'file': the query is name=<program>"},
        {"/api/program/upload", "[1, 2", 400, nullptr},
        {"/api/program/upload", QByteArray(5000, ' '), 413, "the body is longer than 4096 bytes"},
    };
    for (const auto& row : refusals) {
        // The body is cut to 60 bytes for the trace, since one of them is 5000 spaces.
        SCOPED_TRACE(row.Path + (" " + row.Body.left(60)).toStdString());
        const Answer answer = web.Ask("POST", QString::fromLatin1(row.Path), row.Body);
        EXPECT_EQ(answer.Status, row.Status) << answer.Body.toStdString();
        if (row.Error != nullptr) {
            EXPECT_EQ(answer.Json().value("error").toString().toStdString(), row.Error);
        }
    }
    EXPECT_EQ(web.Ask("POST", "/api/program/upload",
                      R"({"steps": [{"type": "hold", "minutes": 1}]})", false)
                  .Status,
              401);
    // Gives a program that had been started by mistake three seconds to show itself before the
    // phase and the run's program place are found unchanged.
    web.Rig.Loop.RunFor(3'000);
    web.Rig.Settle();
    EXPECT_EQ(web.Program.Phase(), ProgramPhase::Idle);
    EXPECT_TRUE(web.Rig.Run.Snapshot().Program == ProgramPlace{});
    EXPECT_EQ(web.Ask("GET", "/api/program/plan").Json().value("plan").toArray(), QJsonArray());

    // One of the folder's by its name: a hold of 10 min at the set point.
    const Answer byName = web.Ask("POST", "/api/program/run", R"({"name": "a.json"})");
    ASSERT_EQ(byName.Status, 200) << byName.Body.toStdString();
    const QJsonObject started = byName.Json().value("program").toObject();
    EXPECT_EQ(started.value("state").toString(), "running");
    EXPECT_EQ(started.value("file").toString(), "a.json");
    // Two points describe the hold: 10 min is 600,000 ms, at 20.0 from beginning to end. The plan
    // is answered without a token, unlike the list of programs.
    EXPECT_EQ(PlanAhead(web.Ask("GET", "/api/program/plan", {}, false).Json()),
              (std::vector<std::pair<double, double>>{{0, 20.0}, {600'000, 20.0}}));
    const Answer busy = web.Ask("POST", "/api/program/run", R"({"name": "B.json"})");
    // A second program does not replace the one running; the refusal tells the client to stop that
    // first.
    EXPECT_EQ(busy.Status, 409);
    EXPECT_EQ(busy.Json().value("error").toString(),
              "a program is already under way; stop it first");
    EXPECT_EQ(web.Ask("POST", "/api/program/stop").Status, 200);

    // A file sent: a ramp to 25.0 in 5 min, then a wait for channel 1.
    const Answer uploaded = web.Ask(
        "POST", "/api/program/upload?name=ramp%20up.json",
        R"({"steps": [{"type": "ramp", "to": 25, "rate": 1}, {"type": "wait", "band": 0.5}]})");
    ASSERT_EQ(uploaded.Status, 200) << uploaded.Body.toStdString();
    // The name from the query becomes the program's file name with its escape resolved, %20 as a
    // space.
    EXPECT_EQ(uploaded.Json().value("program").toObject().value("file").toString(), "ramp up.json");
    web.Rig.Loop.RunFor(60'000);
    // A minute on: the ramp from 21.0 to 25.0 in 4 min; the wait ahead
    // makes the whole time unknown.
    EXPECT_EQ(PlanAhead(web.Ask("GET", "/api/program/plan").Json()),
              (std::vector<std::pair<double, double>>{{0, 21.0}, {240'000, 25.0}}));
    const QJsonObject program = web.Ask("GET", "/api/state").Json().value("program").toObject();
    EXPECT_EQ(program.value("stepLeftMs").toDouble(), 240'000);
    // The member must be there and be null: for a missing one isNull() would be false. Null stands
    // for a time that cannot be told, which 0 would misstate.
    EXPECT_TRUE(program.value("programLeftMs").isNull());
    // Five minutes cover the four the ramp has left and one more, so its final set point has gone
    // out by then.
    web.Rig.Loop.RunFor(5 * 60'000);
    web.Rig.Settle();
    // Its set points went to the module, up to the ramp's target.
    std::vector<std::string> sent;
    for (const std::string& line : web.Rig.Lines(mark))
        if (line.rfind("*P01", 0) == 0)
            sent.push_back(line);
    ASSERT_FALSE(sent.empty());
    // The last four digits are tenths in hexadecimal: 00C8 is 200, or 20.0 °C, and 00FA is 250, or
    // 25.0 °C. Since the mark was taken before the refusals, the first frame being the hold's also
    // shows that no refused program sent a set point.
    EXPECT_EQ(sent.front(), "*P012000C8"); // 20.0, the hold's
    EXPECT_EQ(sent.back(), "*P012000FA");  // 25.0
}

// A recording keeps writing while someone downloads it. The answer must hold what was in the file
// when it began and nothing that came later.
TEST(WebServer, TheLogAsItWasWhenTheDownloadBegan) {
    ServerRig web;
    ASSERT_EQ(web.Error, QString());
    EXPECT_EQ(web.Ask("GET", "/api/log").Status, 404); // no recording

    // Set with the server already running; the next request finds the log where the one before got
    // 404.
    web.LogFile = web.Home.filePath(QStringLiteral("kelvora-2026-12-14_09-30-05.csv"));
    QFile log(web.LogFile);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    QByteArray lines = "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event\n";
    // At 43 bytes a row this makes about 860,000 bytes, large enough to be sent in many pieces, so
    // the file can grow in the middle of the transfer.
    for (int i = 0; i < 20'000; ++i)
        lines += "2026-12-14T09:30:05.814Z,0.402,21.5,19.8,,\n";
    log.write(lines);
    // Moves the rows from QFile's buffer into the file, where the server can read them. The file
    // stays open, as a recording's would.
    log.flush();

    QNetworkRequest request(QUrl(web.Web.Url() + QStringLiteral("api/log")));
    // Asked for directly instead of through Ask, because the test needs the reply while it is
    // still under way. No token is attached, so the log can be downloaded without one.
    QNetworkReply* reply = web.Client.get(request);
    // The log grows while the download is under way.
    bool grown = false;
    // Appends one row at the first sign of progress; the flag keeps later signals from adding
    // more. The lambda refers to locals of this test, so the reply has to finish before they go.
    QObject::connect(reply, &QNetworkReply::downloadProgress, [&] {
        if (!grown) {
            log.write("2026-12-14T09:31:05.814Z,60.402,21.6,19.9,,\n");
            log.flush();
            grown = true;
        }
    });
    test::PumpUntil([reply] { return reply->isFinished(); }, 10'000);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Equal to the rows written before the request, without the one appended: the length is
    // settled at the start and the body keeps to it.
    EXPECT_EQ(reply->readAll(), lines);
    EXPECT_EQ(reply->rawHeader("Content-Disposition"),
              "attachment; filename=\"kelvora-2026-12-14_09-30-05.csv\"");
    EXPECT_EQ(reply->rawHeader("Cache-Control"), "no-store");
    reply->deleteLater();
    // The client has no say in which file is sent. The log takes no parameter, and one that names
    // a file is refused rather than ignored.
    EXPECT_EQ(web.Ask("GET", "/api/log?file=/etc/passwd").Status, 400);
}

} // namespace
} // namespace kelvora
