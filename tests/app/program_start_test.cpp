// The start-up's choice about programs: --program, and one an earlier run
// left unfinished (offered; without an answer nothing is sent).
#include "app/program_start.h"
#include "program/program_file.h"
#include "run/support/run_rig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// From 20.0 this takes 70 minutes: 10 degrees at 1.0 a minute, then a hold of 60. The end value of
// 15.0 differs from both the start and the ramp's target, so a set point of 15.0 can only come
// from the end action.
Program Hold() {
    Program program;
    program.Steps = {{StepKind::RampAtRate, 30.0, 1.0}, {StepKind::Hold, 0, 0, 60.0}};
    program.End = EndAction::GoTo;
    program.EndSetPoint = 15.0;
    return program;
}

// A start-up with a program left behind. The members depend on the order they are declared in: the
// state file needs the folder, and the runner needs the run, the timer and the state file.
struct StartRig {
    StartRig() {
        // Long after the program was saved.
        Rig.Clock.SetUtcMs(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch());
        // Saved in March and taken up in December, so the program's 70 minutes are long over by
        // the rig's clock.
        SavedProgram saved{Hold(),
                           "left.json",
                           {0, 20.0, 0},
                           false,
                           QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC)};
        // An expectation, since the fatal assertions cannot be used in a constructor.
        EXPECT_EQ(State.Save(saved), "");
    }
    // Plays the start-up in its two steps. If the first one hands back no left program, its result
    // is final and the answer is not used; otherwise the offer is noted in Asked and the answer
    // decides.
    ProgramStartUp Start(const QString& file, LeftProgramChoice answer) {
        std::optional<SavedProgram> left;
        ProgramStartUp result = StartProgramAtStartUp(Runner, &State, file, left);
        if (!left)
            return result;
        Asked.push_back(left->FileName);
        return TakeUpLeftProgram(Runner, *left, answer);
    }
    QTemporaryDir Folder;
    ProgramStateFile State{Folder.filePath(QStringLiteral("program.json"))};
    test::RunRig Rig;
    test::VirtualTimer Timer{Rig.Loop, 100};
    ProgramRunner Runner{Rig.Run, Timer, &State};
    std::vector<std::string> Asked;
};

TEST(ProgramStartUp, ALeftProgramIsOfferedAndOnlyAnAnswerSendsAnything) {
    struct Row {
        LeftProgramChoice Answer;
        ProgramPhase Phase;
        double SetPoint; // after the start-up's 20.0
        bool StateKept;
    };
    const Row rows[] = {
        // Resumed long after its end: it ends at once and goes to 15.0.
        {LeftProgramChoice::Resume, ProgramPhase::Idle, 15.0, false},
        {LeftProgramChoice::Stop, ProgramPhase::Idle, 15.0, false},
        {LeftProgramChoice::Leave, ProgramPhase::Idle, 20.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.Answer));
        // A rig for each row, because an answer may remove the state file that the next row needs.
        StartRig rig;
        const ProgramStartUp result = rig.Start({}, row.Answer);
        EXPECT_EQ(result.Problem, "");
        EXPECT_EQ(rig.Asked, std::vector<std::string>{"left.json"});
        // The answer comes before the run starts, so whatever it leads to has to wait for the
        // module. With Leave nothing follows, and the 20.0 given here stays.
        rig.Rig.Start(20.0);
        rig.Rig.Loop.RunFor(5000);
        rig.Rig.Settle();
        rig.Rig.Settle();
        EXPECT_EQ(rig.Runner.Phase(), row.Phase);
        EXPECT_EQ(rig.Rig.Run.Snapshot().SetPointCelsius(), row.SetPoint);
        EXPECT_EQ(QFile::exists(rig.State.Path()), row.StateKept);
    }
}

TEST(ProgramStartUp, AProgramFileReplacesALeftOneAndABadOneStartsNothing) {
    StartRig rig;
    const QString bad = rig.Folder.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"steps": [{"type": "hold", "minutes": -1}]})");
    file.close();
    // The message names the file, the step counted from 1 and its type. The Resume answer plays no
    // part: a file given by name means the left program is not offered, as the empty Asked below
    // shows for both starts.
    EXPECT_EQ(rig.Start(bad, LeftProgramChoice::Resume).Problem,
              bad.toStdString() + ": step 1 (hold): negative duration -1");
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Idle);

    const QString good = rig.Folder.filePath(QStringLiteral("good.json"));
    ASSERT_EQ(SaveProgramFile(Hold(), good), "");
    const ProgramStartUp result = rig.Start(good, LeftProgramChoice::Resume);
    EXPECT_EQ(result.Problem, "");
    EXPECT_NE(result.Note.find("is replaced by " + good.toStdString()), std::string::npos);
    EXPECT_TRUE(rig.Asked.empty());
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Armed); // until the module runs
    rig.Rig.Start(20.0);
    EXPECT_EQ(rig.Runner.Phase(), ProgramPhase::Running);
}

} // namespace
} // namespace kelvora
