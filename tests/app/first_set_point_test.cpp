// The first set point of a start: the value given, or the remembered one
// (20.0 without one, and when its file cannot be trusted); a program taken
// up after a restart goes where it should be instead.
#include "app/first_set_point.h"
#include "program/program_runner.h"
#include "run/support/run_rig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(FirstSetPoint, TheValueGivenOrTheRememberedOneOrTwentyWhenItCannotBeTrusted) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/set-point-oven.json");
    const SetPointMemoryFile memory(path);
    const SetPointChoice last{true, 0};

    EXPECT_EQ(ChooseFirstSetPoint({false, 415}, &memory).Tenths, 415);
    // Nothing remembered yet, or nothing kept (the virtual module).
    FirstSetPoint first = ChooseFirstSetPoint(last, &memory);
    EXPECT_EQ(first.Tenths, 200);
    EXPECT_EQ(first.Note + first.Problem, "");
    EXPECT_EQ(ChooseFirstSetPoint(last, nullptr).Tenths, 200);

    ASSERT_EQ(memory.Save(375, QDateTime::currentDateTimeUtc()), "");
    first = ChooseFirstSetPoint(last, &memory);
    EXPECT_EQ(first.Tenths, 375);
    EXPECT_EQ(first.Note, "starting from the set point last sent, 37.5 °C");
    EXPECT_EQ(ChooseFirstSetPoint({false, 415}, &memory).Tenths, 415);

    // A file that was cut short or tampered with: 20.0, and why, naming it.
    for (const char* text : {R"({"tenths":37)", R"({"tenths":7000000})", "\xff\xfe"}) {
        SCOPED_TRACE(text);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        first = ChooseFirstSetPoint(last, &memory);
        EXPECT_EQ(first.Tenths, 200);
        EXPECT_EQ(first.Note, "");
        EXPECT_EQ(first.Problem.rfind(
                      "the remembered set point is not used: " + path.toStdString() + ": ", 0),
                  0u)
            << first.Problem;
        EXPECT_NE(first.Problem.find("; starting from 20.0 °C"), std::string::npos)
            << first.Problem;
    }
}

// A ramp 20.0 to 30.0 at 1 °C/min left five minutes ago: the start-up sends
// 25.0, not the remembered set point, and the program goes on from there.
TEST(FirstSetPoint, AProgramTakenUpAfterARestartStartsWhereItShouldBe) {
    test::RunRig rig;
    const QDateTime now(QDate(2027, 1, 4), QTime(9, 30), Qt::UTC);
    rig.Clock.SetUtcMs(now.toMSecsSinceEpoch());
    test::VirtualTimer timer{rig.Loop, 100};
    ProgramRunner runner(rig.Run, timer);
    Program ramp;
    ramp.Steps = {{StepKind::RampAtRate, 30.0, 1.0}};
    EXPECT_FALSE(runner.ResumeSetPoint());
    ASSERT_EQ(runner.ResumeSaved({ramp, "ramp.json", {0, 20.0, 0}, false, now.addSecs(-300)}), "");
    EXPECT_EQ(runner.ResumeSetPoint(), 250);
    rig.Run.Start(
        [&runner] { return std::optional<std::int64_t>(runner.ResumeSetPoint().value_or(375)); });
    rig.Settle();
    const std::vector<std::string> lines = rig.Lines();
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("*P01", 0) == 0;
    });
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*first, "*P012000FA"); // 25.0 on the heat/cool model
    EXPECT_EQ(runner.Phase(), ProgramPhase::Running);
    EXPECT_FALSE(runner.ResumeSetPoint()); // begun: nothing more to say
}

} // namespace
} // namespace kelvora
