// A program walked through on the virtual clock with the virtual module:
// the set-point frames and their times, the end action, a lost module and a
// restart of Kelvora.
#include "controller/text_conversion.h"
#include "program/program_file.h"
#include "program/program_runner.h"
#include "run/support/run_rig.h"

#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kelvora {
namespace {

using test::RunRig;
using test::VirtualTimer;

constexpr std::int64_t Minute = 60'000;

// What a Set of `value` sends as channel 1's first parameter on the heat/cool
// model, as the module receives it.
std::string P01Line(double value) {
    // Tenths from the decimal value; the heat/cool model's P01 is the value
    // itself above 5 degrees, else 5 degrees less, in the "20" form unless
    // the value is below zero.
    const auto tenths = static_cast<long long>(std::llround(value * 10.0));
    const long long p01 = tenths > 50 ? tenths : tenths - 50;
    char frame[32];
    std::snprintf(frame, sizeof frame, "*P01%s%04llX", tenths < 0 ? "A0" : "20", std::llabs(p01));
    return frame;
}

struct Sent {
    std::string Line;
    std::int64_t At; // ms after the program began
};

// Ramp 20.0 to 22.0 at 0.1 °C/min (20 min), hold an hour, wait for channel
// 1 within ±0.3 °C (30 min at most), ramp down to 21.0 over 30 min; at the
// end go to 18.0.
Program RampHoldWait() {
    Program program;
    program.Steps = {{StepKind::RampAtRate, 22.0, 0.1},
                     {StepKind::Hold, 0, 0, 60.0},
                     {StepKind::Wait, 0, 0, 0, 1, 0.3, 30.0},
                     {StepKind::RampOver, 21.0, 0, 30.0}};
    program.End = EndAction::GoTo;
    program.EndSetPoint = 18.0;
    return program;
}

// The two-channel heat/cool module whose bath follows its set point.
ModuleModel::Settings Following() {
    ModuleModel::Settings settings = test::TwoChannelHeatCool();
    settings.FollowSetPoint = true;
    return settings;
}

// A started run at 20.0 with a program runner on the same clock; the
// state file in a folder of its own.
struct ProgramRig {
    explicit ProgramRig(const QString& statePath) : Rig(Following()), State(statePath) {
        Rig.Clock.SetUtcMs(QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch());
        Rig.Start(20.0);
    }
    QDateTime UtcNow() const { return QDateTime::fromMSecsSinceEpoch(Rig.Clock.UtcMs(), Qt::UTC); }
    // The channel-1 set-point frames from frame `from` on, with their times
    // from `begin` (the program's start tick).
    std::vector<Sent> SetPointsFrom(std::size_t from, std::uint32_t begin) const {
        std::vector<Sent> sent;
        const auto& frames = Rig.Module.Frames();
        for (std::size_t i = from; i < frames.size(); ++i)
            if (frames[i].Line.rfind("*P01", 0) == 0)
                sent.push_back(
                    {frames[i].Line, static_cast<std::uint32_t>(frames[i].Tick - begin)});
        return sent;
    }
    std::vector<std::string> ProgramEvents() const { return Events; }

    mutable RunRig Rig;
    VirtualTimer ProgramTimer{Rig.Loop, 100};
    ProgramStateFile State;
    ProgramRunner Runner{Rig.Run, ProgramTimer, &State};
    std::vector<std::string> Events;
};

// Every set point of the ramp `from` to `to` at one tenth per `every` ms,
// beginning at `at`; the first goes out as the step starts.
void AddRamp(std::vector<Sent>& expected, double from, double to, std::int64_t every,
             std::int64_t at) {
    const int steps = static_cast<int>(std::lround(std::fabs(to - from) * 10));
    const double sign = to > from ? 1.0 : -1.0;
    for (int i = 0; i <= steps; ++i)
        expected.push_back({P01Line(from + sign * i / 10.0), at + i * every});
}

class Recorder final : public RunObserver {
public:
    explicit Recorder(std::vector<std::string>& events) : m_events(events) {}
    void OnRunEvent(const RunEvent& event) override { m_events.push_back(event.Text); }

private:
    std::vector<std::string>& m_events;
};

// `early`: how much sooner a set point may come, for times counted from a
// frame rather than from the moment the step began.
void ExpectSent(const std::vector<Sent>& sent, const std::vector<Sent>& expected,
                std::int64_t early = 0) {
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("set point " + std::to_string(i) + ": " + expected[i].Line);
        EXPECT_EQ(sent[i].Line, expected[i].Line);
        // On time, or right after the poll that was in progress then.
        EXPECT_GE(sent[i].At, expected[i].At - early);
        EXPECT_LT(sent[i].At, expected[i].At + 500);
    }
}

class ProgramRun : public ::testing::Test {
protected:
    QTemporaryDir Folder;
    QString StatePath = Folder.filePath(QStringLiteral("program.json"));
};

TEST_F(ProgramRun, RampHoldAndWaitSendTheirSetPointsOnTimeAndEndWithTheEndAction) {
    ProgramRig rig(StatePath);
    Recorder recorder(rig.Events);
    rig.Rig.Run.Subscribe(recorder);
    const std::size_t mark = rig.Rig.Module.Frames().size();
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(RampHoldWait(), "heat.json"), "");
    EXPECT_TRUE(QFile::exists(StatePath));
    rig.Rig.Loop.RunFor(3 * 60 * Minute);

    // The hold ends at 80 min; the bath has long followed the set point, so
    rig.Rig.Settle();
    // the wait ends at the first reading after that (a poll every 2 s).
    std::vector<Sent> sent = rig.SetPointsFrom(mark, begin);
    ASSERT_GE(sent.size(), 24u);
    const std::int64_t waitEnded = sent[22].At;
    EXPECT_GE(waitEnded, 80 * Minute);
    EXPECT_LT(waitEnded, 80 * Minute + 2500);

    std::vector<Sent> expected;
    AddRamp(expected, 20.0, 22.0, Minute, 0); // 20.0 at the start, one a minute, 22.0 the hold's
    expected.push_back({P01Line(22.0), 80 * Minute}); // the wait's start
    ExpectSent({sent.begin(), sent.begin() + 22}, expected);

    // The last ramp from the wait's end, one tenth each 3 min; where it ends
    // the end action goes out instead of its 21.0.
    expected.clear();
    AddRamp(expected, 22.0, 21.1, 3 * Minute, waitEnded);
    expected.push_back({P01Line(18.0), waitEnded + 30 * Minute});
    ExpectSent({sent.begin() + 22, sent.end()}, expected, 100);

    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Idle);
    EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointCelsius(), 18.0);
    EXPECT_FALSE(QFile::exists(StatePath)); // nothing left to resume
    EXPECT_EQ(rig.Rig.Events.Pauses, 0);    // no Set pause for a program's set point
    EXPECT_EQ(rig.Events,
              (std::vector<std::string>{
                  "program started: heat.json, 4 steps, at the end go to 18.0 °C",
                  "program step 1 of 4: ramp to 22.0 °C at 0.1 °C/min",
                  "program step 2 of 4: hold for 1 h 00 min",
                  "program step 3 of 4: wait for channel 1 within ±0.3 °C (at most 30 min)",
                  "program step 4 of 4: ramp to 21.0 °C over 30 min",
                  "program ended: heat.json; at the end go to 18.0 °C",
              }));
    rig.Rig.Run.Unsubscribe(recorder);
}

TEST_F(ProgramRun, AfterALostModuleItIsSentWhereTheProgramIsNow) {
    ProgramRig rig(StatePath);
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(RampHoldWait(), "heat.json"), "");
    rig.Rig.Loop.RunFor(5 * Minute + 30'000); // 20.5 sent at 5 min
    rig.Rig.Settle();
    rig.Rig.Module.Unplug();
    rig.Rig.Loop.RunFor(7 * Minute); // gone until 12 min 30 s
    rig.Rig.Settle();
    ASSERT_EQ(rig.Rig.Run.Link(), LinkState::Disconnected);
    const std::size_t mark = rig.Rig.Module.Frames().size();
    rig.Rig.Module.Plug();
    rig.Rig.Watch.Fire();
    rig.Rig.Settle();
    ASSERT_EQ(rig.Rig.Run.Link(), LinkState::Running);
    rig.Rig.Loop.RunFor(3 * Minute);

    // The start-up sends where the program is (21.2 at 12 min 30 s), not
    rig.Rig.Settle();
    // 20.5; then the ramp goes on at its own times.
    const std::vector<Sent> sent = rig.SetPointsFrom(mark, begin);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].Line, P01Line(21.2));
    EXPECT_LT(sent[0].At, 12 * Minute + 30'000 + 5'000);
    ExpectSent(
        {sent.begin() + 1, sent.end()},
        {{P01Line(21.3), 13 * Minute}, {P01Line(21.4), 14 * Minute}, {P01Line(21.5), 15 * Minute}});
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Running);
}

TEST_F(ProgramRun, AnEndSetPointThatWentOutIsNotSentAgainOnTheModulesReturn) {
    // 0.15 goes out as 0.1 (its tenths as shown); once sent it is done with,
    // whatever its last digit.
    for (const double end : {0.15, 18.0, 21.15}) {
        SCOPED_TRACE(end);
        ProgramRig rig(StatePath);
        Program program;
        program.Steps = {{StepKind::Hold, 0, 0, 1.0}};
        program.End = EndAction::GoTo;
        program.EndSetPoint = end;
        ASSERT_EQ(rig.Runner.Start(program, "short.json"), "");
        rig.Rig.Loop.RunFor(2 * Minute);
        rig.Rig.Settle();
        ASSERT_EQ(rig.Runner.Phase(), ProgramPhase::Idle);
        ASSERT_EQ(rig.Rig.Run.Snapshot().SetPointTenths, SetPointTenths(end));

        rig.Rig.Module.Unplug();
        rig.Rig.Loop.RunFor(5'000);
        rig.Rig.Settle();
        ASSERT_EQ(rig.Rig.Run.Link(), LinkState::Disconnected);
        const std::size_t mark = rig.Rig.Module.Frames().size();
        rig.Rig.Module.Plug();
        rig.Rig.Watch.Fire();
        rig.Rig.Settle();
        rig.Rig.Loop.RunFor(10'000);
        rig.Rig.Settle();
        // The start-up's own, and nothing after it.
        const std::vector<Sent> sent = rig.SetPointsFrom(mark, 0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Line, P01Line(static_cast<double>(SetPointTenths(end)) / 10.0));
    }
}

TEST_F(ProgramRun, ARestartTakesItUpWhereItShouldBeNow) {
    QDateTime killedAt;
    std::int64_t ranFor = 0; // the program's time when it was killed
    {
        ProgramRig first(StatePath);
        const std::uint32_t begin = first.Rig.Clock.GetTickCount();
        ASSERT_EQ(first.Runner.Start(RampHoldWait(), "heat.json"), "");
        first.Rig.Loop.RunFor(5 * Minute + 30'000);
        first.Rig.Settle();
        killedAt = first.UtcNow();
        ranFor = static_cast<std::uint32_t>(first.Rig.Clock.GetTickCount() - begin);
    } // killed: no stop, no end action

    std::string error;
    const std::optional<SavedProgram> saved = ProgramStateFile(StatePath).Load(error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->FileName, "heat.json");
    EXPECT_EQ(saved->Steps, RampHoldWait());

    // Started again 3 minutes later: the program should be at 8 min 30 s.
    ProgramRig second(StatePath);
    second.Rig.Clock.SetUtcMs(killedAt.addMSecs(3 * Minute).toMSecsSinceEpoch());
    const std::size_t mark = second.Rig.Module.Frames().size();
    const std::uint32_t resumed = second.Rig.Clock.GetTickCount();
    ASSERT_EQ(second.Runner.ResumeSaved(*saved), "");
    second.Rig.Loop.RunFor(2 * Minute);
    // 20.8 at once (8 min 30 s and a little), 20.9 at 9 min, 21.0 at 10 min.
    second.Rig.Settle();
    const std::int64_t resumedAt = ranFor + 3 * Minute;
    ASSERT_LT(resumedAt, 9 * Minute);
    ExpectSent(second.SetPointsFrom(mark, resumed), {{P01Line(20.8), 0},
                                                     {P01Line(20.9), 9 * Minute - resumedAt},
                                                     {P01Line(21.0), 10 * Minute - resumedAt}});
}

TEST_F(ProgramRun, ASetByHandPausesItAndResumeGoesOnFromWhereItStopped) {
    ProgramRig rig(StatePath);
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(RampHoldWait(), "heat.json"), "");
    // To 3 min 10 s into the program (20.3); its first set point took a while.
    rig.Rig.Loop.RunFor(3 * Minute + 10'000 - (rig.Rig.Clock.GetTickCount() - begin));
    rig.Rig.Settle();
    ASSERT_TRUE(test::SetAndWait(rig.Rig.Run, rig.Rig.Loop, "25").Result == RequestResult::Sent);
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Paused);
    // Where its clock stopped (a poll may have run on a little past 3:10).
    const std::int64_t stoppedAt = 20 * Minute - *rig.Runner.Status().Left.StepMs;
    ASSERT_GE(stoppedAt, 190'000);
    ASSERT_LT(stoppedAt, 200'000);
    const std::size_t mark = rig.Rig.Module.Frames().size();
    rig.Rig.Loop.RunFor(30 * Minute);
    rig.Rig.Settle();
    EXPECT_TRUE(rig.SetPointsFrom(mark, 0).empty()); // the operator's 25.0 stands
    EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointCelsius(), 25.0);

    const std::uint32_t resumed = rig.Rig.Clock.GetTickCount();
    rig.Runner.Resume();
    rig.Rig.Loop.RunFor(2 * Minute);
    // 20.3 again, 20.4 when its clock reaches 4 min.
    rig.Rig.Settle();
    ExpectSent(rig.SetPointsFrom(mark, resumed), {{P01Line(20.3), 0},
                                                  {P01Line(20.4), 4 * Minute - stoppedAt},
                                                  {P01Line(20.5), 5 * Minute - stoppedAt}});
}

// A fast ramp has a set point waiting at almost every moment: one asked for
// before the Set by hand must not go out after it.
TEST_F(ProgramRun, ASetByHandDuringAFastRampIsNotUndoneByTheProgramsSetPointWaiting) {
    ProgramRig rig(StatePath);
    Program fast;
    fast.Steps = {{StepKind::RampAtRate, 40.0, 6.0}};
    ASSERT_EQ(rig.Runner.Start(fast, "fast.json"), "");
    rig.Rig.Loop.RunFor(15'000);
    ASSERT_TRUE(test::SetAndWait(rig.Rig.Run, rig.Rig.Loop, "25").Result == RequestResult::Sent);
    rig.Rig.Loop.RunFor(10'000);
    rig.Rig.Settle();
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Paused);
    EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointTenths, 250);
}

// A stop's end set point may still wait for its polling period when the
// operator sets one: asked for before the Set, it must not undo it.
TEST_F(ProgramRun, ASetByHandRightAfterAStopIsNotUndoneByTheEndSetPointWaiting) {
    ProgramRig rig(StatePath);
    ASSERT_EQ(rig.Runner.Start(RampHoldWait(), "heat.json"), "");
    rig.Rig.Loop.RunFor(Minute);
    rig.Rig.Settle();
    rig.Runner.Stop();
    ASSERT_TRUE(test::SetAndWait(rig.Rig.Run, rig.Rig.Loop, "25").Result == RequestResult::Sent);
    rig.Rig.Loop.RunFor(10'000);
    rig.Rig.Settle();
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Idle);
    EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointTenths, 250);
}

TEST_F(ProgramRun, TheSnapshotsPlaceTellsTheTimeLeftOnlyWhereNoWaitMakesItUnknown) {
    // A bath that does not follow: channel 1 stays at 21.5 °C, so the wait
    // runs to its time-out.
    ProgramRig rig(StatePath);
    rig.Rig.Module.Model.Config.FollowSetPoint = false;
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(RampHoldWait(), "heat.json"), "");
    const struct {
        std::int64_t At;
        std::size_t Step;
        // Left in the step and in the program, whole minutes; -1 unknown.
        std::int64_t StepLeft;
        std::int64_t ProgramLeft;
    } rows[] = {
        {10 * Minute, 1, 10, -1},  // a ramp with a wait ahead
        {50 * Minute, 2, 30, -1},  // the hold
        {90 * Minute, 3, 20, -1},  // the wait: at most its time-out
        {120 * Minute, 4, 20, 20}, // the last ramp: nothing unknown ahead
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.At);
        rig.Rig.Loop.RunFor(row.At - (rig.Rig.Clock.GetTickCount() - begin));
        const ProgramPlace& place = rig.Rig.Run.Snapshot().Program;
        EXPECT_EQ(place.State, ProgramPlace::Phase::Running);
        EXPECT_EQ(place.Step, row.Step);
        EXPECT_EQ(place.Steps, 4u);
        // Told once a second: within a second and a bit of the minute.
        const auto minutes = [](std::int64_t ms) { return ms < 0 ? -1 : (ms + 2'000) / Minute; };
        EXPECT_EQ(minutes(place.StepLeftMs), row.StepLeft) << place.StepLeftMs;
        EXPECT_EQ(minutes(place.ProgramLeftMs), row.ProgramLeft) << place.ProgramLeftMs;
    }
}

TEST_F(ProgramRun, AStopAppliesTheEndActionAndATargetBeyondTheLimitsSendsNothing) {
    ProgramRig rig(StatePath);
    Program tooHot = RampHoldWait();
    tooHot.Steps[3].Target = 150.0;
    const std::size_t mark = rig.Rig.Module.Frames().size();
    EXPECT_EQ(rig.Runner.Start(tooHot, "hot.json"),
              "hot.json: step 4 (ramp): target 150.0 °C is above the module's upper limit "
              "100.0 °C");
    rig.Rig.Loop.RunFor(Minute);
    rig.Rig.Settle();
    EXPECT_TRUE(rig.SetPointsFrom(mark, 0).empty());

    ASSERT_EQ(rig.Runner.Start(RampHoldWait(), "heat.json"), "");
    rig.Rig.Loop.RunFor(Minute);
    rig.Rig.Settle();
    rig.Runner.Stop();
    rig.Rig.Loop.RunFor(Minute);
    rig.Rig.Settle();
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Idle);
    EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointCelsius(), 18.0);
    EXPECT_FALSE(QFile::exists(StatePath));
}

TEST_F(ProgramRun, AWaitThatIsNotMetGoesOnAtItsTimeOutAndKeepTheLastKeepsTheFinalTarget) {
    // A bath that does not follow: channel 1 stays at 21.5 °C.
    ProgramRig rig(StatePath);
    rig.Rig.Module.Model.Config.FollowSetPoint = false;
    Program program;
    program.Steps = {{StepKind::Wait, 0, 0, 0, 1, 0.2, 5.0}, {StepKind::RampOver, 20.3, 0, 3.0}};
    std::vector<std::string> events;
    Recorder recorder(events);
    rig.Rig.Run.Subscribe(recorder);
    const std::size_t mark = rig.Rig.Module.Frames().size();
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(program, "cold.json"), "");
    rig.Rig.Loop.RunFor(10 * Minute);
    rig.Rig.Settle();
    // The wait's 20.0, then the ramp from 5 min: 20.0 at its start, a tenth
    // a minute, and its 20.3 at the end, which stays.
    ExpectSent(rig.SetPointsFrom(mark, begin), {{P01Line(20.0), 0},
                                                {P01Line(20.0), 5 * Minute},
                                                {P01Line(20.1), 6 * Minute},
                                                {P01Line(20.2), 7 * Minute},
                                                {P01Line(20.3), 8 * Minute}});
    EXPECT_EQ(events[2], "program step 1 of 2: channel 1 did not come within the band in time; "
                         "going on");
    EXPECT_EQ(events.back(), "program ended: cold.json; at the end keep the last set point");
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Idle);
    rig.Rig.Run.Unsubscribe(recorder);
}

// The times of channel 1's reading requests from frame `from` on.
std::vector<std::int64_t> PollTimes(const RunRig& rig, std::size_t from) {
    std::vector<std::int64_t> times;
    const auto& frames = rig.Module.Frames();
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].Line == "*X01")
            times.push_back(frames[i].Tick);
    return times;
}

TEST_F(ProgramRun, AFastRampNeitherStopsPollingNorFloodsTheModule) {
    // 60 °C/min: a new tenth every 100 ms, far faster than the module is read.
    ProgramRig rig(StatePath);
    rig.Rig.Loop.RunFor(10'000);
    rig.Rig.Settle();
    Program program;
    program.Steps = {{StepKind::RampAtRate, 80.0, 60.0}};
    const std::size_t mark = rig.Rig.Module.Frames().size();
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(program, "fast.json"), "");
    rig.Rig.Loop.RunFor(48'000);
    rig.Rig.Settle();

    const std::vector<std::int64_t> polls = PollTimes(rig.Rig, mark);
    ASSERT_GE(polls.size(), 23u);
    for (std::size_t i = 1; i < polls.size(); ++i)
        EXPECT_LE(polls[i] - polls[i - 1], 2'100) << "poll " << i;
    // One set point per polling period at most, each the ramp's latest tenth
    // at the time, so it keeps climbing.
    const std::vector<Sent> sent = rig.SetPointsFrom(mark, begin);
    EXPECT_LE(sent.size(), polls.size() + 1);
    EXPECT_GE(sent.size(), polls.size() - 1);
    for (const Sent& point : sent) {
        const double due = std::min(80.0, 20.0 + static_cast<double>(point.At) / 1000.0);
        const std::string line = point.Line;
        SCOPED_TRACE(line + " at " + std::to_string(point.At));
        EXPECT_TRUE(line == P01Line(due) || line == P01Line(due - 0.1) ||
                    line == P01Line(due - 0.2));
    }
}

// Counts the set-point frames the module had when the program said it ended.
class EndWatch final : public RunObserver {
public:
    explicit EndWatch(const RunRig& rig) : m_rig(rig) {}
    void OnRunEvent(const RunEvent& event) override {
        if (event.Text.rfind("program ended", 0) == 0)
            FramesAtEnd = m_rig.Module.Frames().size();
    }
    std::optional<std::size_t> FramesAtEnd;

private:
    const RunRig& m_rig;
};

// Counts the times a file named `name` is put in place in `folder`: made
// there, or renamed over, as QSaveFile commits.
class FileCommits {
public:
    FileCommits(const QString& folder, const char* name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(name) {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~FileCommits() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileCommits(const FileCommits&) = delete;
    FileCommits& operator=(const FileCommits&) = delete;
    bool Watching() const { return m_fd >= 0; }
    // The commits since the last call.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name)
                    ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return count;
    }

private:
    int m_fd;
    std::string m_name;
};

// `count` ramps over no time to 20.0 .. 24.9, then one to 31.5.
std::vector<ProgramStep> InstantSteps(int count) {
    std::vector<ProgramStep> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back({StepKind::RampOver, 20.0 + (i % 50) / 10.0, 0, 0.0});
    steps.push_back({StepKind::RampOver, 31.5, 0, 0.0});
    return steps;
}

TEST_F(ProgramRun, InstantStepsCostOneSetPointAndSendNothingStaleAfterTheProgramEnds) {
    const struct {
        const char* Name;
        int Instant;
    } cases[] = {{"300 steps", 300}, {"1000 steps", static_cast<int>(MaxProgramSteps) - 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Name);
        ProgramRig rig(StatePath);
        EndWatch watch(rig.Rig);
        rig.Rig.Run.Subscribe(watch);
        FileCommits commits(Folder.path(), "program.json");
        ASSERT_TRUE(commits.Watching());
        Program program;
        program.Steps = InstantSteps(each.Instant);
        const std::size_t mark = rig.Rig.Module.Frames().size();
        const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
        ASSERT_EQ(rig.Runner.Start(program, "instant.json"), "");
        rig.Rig.Loop.RunFor(Minute);
        rig.Rig.Settle();

        ASSERT_TRUE(watch.FramesAtEnd.has_value());
        // Polling went on while the steps ran through.
        EXPECT_GE(PollTimes(rig.Rig, mark).size(), 29u);
        // The program is over as it begins: its final set point alone goes
        // out, after the end, and the state it had was never worth saving.
        ExpectSent(rig.SetPointsFrom(mark, begin), {{P01Line(31.5), 0}});
        EXPECT_EQ(rig.SetPointsFrom(*watch.FramesAtEnd, begin).size(), 1u);
        EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointCelsius(), 31.5);
        EXPECT_LE(commits.Take(), 1);
        EXPECT_FALSE(QFile::exists(StatePath));
        rig.Rig.Run.Unsubscribe(watch);
    }
}

TEST_F(ProgramRun, InstantStepsBetweenHoldsAreSavedOnceAsTheTickPassesThem) {
    ProgramRig rig(StatePath);
    FileCommits commits(Folder.path(), "program.json");
    ASSERT_TRUE(commits.Watching());
    std::vector<std::string> events;
    Recorder recorder(events);
    rig.Rig.Run.Subscribe(recorder);
    Program program;
    program.Steps = InstantSteps(static_cast<int>(MaxProgramSteps) - 3);
    program.Steps.insert(program.Steps.begin(), {StepKind::Hold, 0, 0, 1.0});
    program.Steps.push_back({StepKind::Hold, 0, 0, 1.0});
    ASSERT_EQ(program.Steps.size(), MaxProgramSteps);
    const std::size_t mark = rig.Rig.Module.Frames().size();
    const std::uint32_t begin = rig.Rig.Clock.GetTickCount();
    ASSERT_EQ(rig.Runner.Start(program, "instant.json"), "");
    rig.Rig.Loop.RunFor(Minute - 1'000);
    rig.Rig.Settle();
    EXPECT_EQ(commits.Take(), 1); // the first hold
    rig.Rig.Loop.RunFor(2'000);
    rig.Rig.Settle();
    // The last hold, entered through all the steps in between at once.
    EXPECT_EQ(commits.Take(), 1);
    EXPECT_EQ(rig.Runner.Status().Step, MaxProgramSteps);
    rig.Rig.Loop.RunFor(2 * Minute);
    rig.Rig.Settle();

    // The hold's 20.0 at once, the last instant target as the final hold
    // begins, nothing at the end: it keeps that.
    ExpectSent(rig.SetPointsFrom(mark, begin), {{P01Line(20.0), 0}, {P01Line(31.5), Minute}});
    // Every step is told, each once, in order.
    ASSERT_EQ(events.size(), MaxProgramSteps + 2);
    for (std::size_t i = 0; i < MaxProgramSteps; ++i)
        EXPECT_EQ(events[i + 1].rfind("program step " + std::to_string(i + 1) + " of ", 0), 0u)
            << events[i + 1];
    EXPECT_EQ(events.back(), "program ended: instant.json; at the end keep the last set point");
    rig.Rig.Run.Unsubscribe(recorder);
}

} // namespace
} // namespace kelvora
