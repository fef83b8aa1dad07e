// The editor's check of a step's fields takes what a program file takes and
// refuses what it refuses, at the edges of every range, and makes the same
// step of it.
#include "program/program_file.h"
#include "program_window/step_fields.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Texts = std::array<QString, StepFieldCount>;

// Builds the texts of one row by field name. Fields not listed stay empty, which the check takes
// as nothing typed. The value of a StepField is its place in the array.
Texts With(std::initializer_list<std::pair<StepField, QString>> fields) {
    Texts texts;
    for (const auto& [field, text] : fields)
        texts[static_cast<std::size_t>(field)] = text;
    return texts;
}

// The step as a file would have it, the fields' texts as its numbers.
QByteArray AsFile(StepKind kind, const Texts& texts) {
    // In the order of the StepField values, because the loop below uses one index for the field,
    // its text and its key. A new field needs its key at the same place.
    static const char* const keys[StepFieldCount] = {"to",      "rate", "minutes",
                                                     "channel", "band", "timeout_minutes"};
    QJsonObject step{{QStringLiteral("type"), QLatin1String(StepKindName(kind))}};
    for (int i = 0; i < StepFieldCount; ++i)
        if (FieldApplies(kind, static_cast<StepField>(i)) && !texts[i].isEmpty())
            step.insert(QLatin1String(keys[i]), texts[i].toDouble());
    return "{\"steps\": [" + QJsonDocument(step).toJson(QJsonDocument::Compact) + "]}";
}

// The rows carry no verdict of their own. The same step goes to the file reader and to the field
// check, and the two must agree, so a range changed in only one of them fails here.
TEST(StepFields, TakeAndRefuseWhatAFileDoes) {
    // The limit as the editor would write it: the text must still be taken when it is read back as
    // a number, which a rounding downwards would spoil.
    const QString slowest = FieldNumber(MinRatePerMinute);
    // The values lie on or close to the edges of the ranges. For example, 1e6 minutes is the
    // longest a step may last and 1000001 is one minute more; a channel of 1.5 is within 1 to 2
    // but not whole.
    const struct Row {
        StepKind kind;
        Texts texts;
    } rows[] = {
        {StepKind::RampAtRate, With({{StepField::Target, "-200"}, {StepField::Rate, "1000"}})},
        {StepKind::RampAtRate, With({{StepField::Target, "1000"}, {StepField::Rate, slowest}})},
        {StepKind::RampAtRate, With({{StepField::Target, "1000.1"}, {StepField::Rate, "1"}})},
        {StepKind::RampAtRate, With({{StepField::Target, "-200.1"}, {StepField::Rate, "1"}})},
        {StepKind::RampAtRate, With({{StepField::Target, "20"}, {StepField::Rate, "1000.01"}})},
        {StepKind::RampAtRate, With({{StepField::Target, "20"}, {StepField::Rate, "0.00119"}})},
        {StepKind::RampAtRate, With({{StepField::Target, "20"}, {StepField::Rate, "0"}})},
        {StepKind::RampOver, With({{StepField::Target, "37.5"}, {StepField::Minutes, "0"}})},
        {StepKind::RampOver, With({{StepField::Target, "37.5"}, {StepField::Minutes, "1e6"}})},
        {StepKind::RampOver, With({{StepField::Target, "37.5"}, {StepField::Minutes, "1000001"}})},
        {StepKind::Hold, With({{StepField::Minutes, "0.25"}})},
        {StepKind::Hold, With({{StepField::Minutes, "-0.1"}})},
        {StepKind::Wait, With({{StepField::Channel, "2"}, {StepField::Band, "100"}})},
        {StepKind::Wait, With({{StepField::Channel, "1"}, {StepField::Band, "100.5"}})},
        {StepKind::Wait, With({{StepField::Channel, "1.5"}, {StepField::Band, "1"}})},
        {StepKind::Wait, With({{StepField::Channel, "0"}, {StepField::Band, "1"}})},
        {StepKind::Wait, With({{StepField::Channel, "1"}, {StepField::Band, "0.001"}})},
        {StepKind::Wait,
         With({{StepField::Channel, "1"}, {StepField::Band, "1"}, {StepField::Timeout, "0"}})},
        {StepKind::Wait,
         With({{StepField::Channel, "1"}, {StepField::Band, "1"}, {StepField::Timeout, "90"}})},
        {StepKind::Wait,
         With({{StepField::Channel, "2"}, {StepField::Band, "1"}, {StepField::Timeout, "-1"}})},
        {StepKind::Wait,
         With({{StepField::Channel, "2"}, {StepField::Band, "1"}, {StepField::Timeout, "2e6"}})},
    };
    for (const Row& row : rows) {
        const QByteArray file = AsFile(row.kind, row.texts);
        // The rows have no names, so a failure is told by the text of its file.
        SCOPED_TRACE(file.toStdString());
        const ProgramReading read = ReadProgram(file, "test.json");
        // No module limits are given, because a file is read without knowing any; with them, a
        // target of 1000 could be refused on this side alone.
        const CheckedStep checked = CheckStepFields(row.kind, row.texts, std::nullopt);
        // Has to stop the test when it fails, since the comparison below takes the step out of
        // both results.
        ASSERT_EQ(checked.Step.has_value(), read.Read.has_value()) << read.Error;
        EXPECT_EQ(checked.Problems.empty(), read.Read.has_value());
        if (read.Read) {
            // Being taken by both is not enough: the number read from the typed text and the one
            // that went through JSON must give the same step.
            EXPECT_EQ(*checked.Step, read.Read->Steps.at(0));
        }
    }
}

// Target, rate and band would each be a problem under a kind that has them, so a single problem
// shows that they were passed over.
TEST(StepFields, OnlyTheFieldsOfTheKindAreChecked) {
    // A hold's minutes wrong, everything else of other kinds nonsense.
    const Texts texts = With({{StepField::Target, "x"},
                              {StepField::Rate, "-1"},
                              {StepField::Minutes, ""},
                              {StepField::Band, "0"}});
    const CheckedStep checked = CheckStepFields(StepKind::Hold, texts, std::nullopt);
    // Stops the test on any other count, as Problems[0] is read next.
    ASSERT_EQ(checked.Problems.size(), 1u);
    EXPECT_EQ(checked.Problems[0].Field, StepField::Minutes);
    EXPECT_EQ(checked.Problems[0].Text, "enter how many minutes to hold");
}

TEST(StepFields, TheModuleLimitsHoldForTargetsAndTheEnd) {
    // Both ends belong to the range: 100 and -20 are taken, while 100.05 is refused and not
    // rounded to the nearest tenth.
    const SetPointRange limits{{-20.0, 100.0}};
    const struct Row {
        QString typed;
        QString problem;
    } rows[] = {
        {"100", ""},
        {"-20", ""},
        {"100.05", "100.05 °C is above the module's upper limit, 100.0 °C"},
        {"-25", "-25 °C is below the module's lower limit, -20.0 °C"},
        {"+30", ""},
        {"30 °C", "'30 °C' is not a number"},
        {"", "enter the temperature to ramp to"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // The rate is a good one, so the first problem, if there is any, can only be the target's.
        const CheckedStep step =
            CheckStepFields(StepKind::RampAtRate,
                            With({{StepField::Target, row.typed}, {StepField::Rate, "1"}}), limits);
        EXPECT_EQ(step.Problems.empty() ? QString() : step.Problems[0].Text, row.problem);
        // The sentence expected for an empty text speaks of a ramp and does not fit the end's set
        // point.
        if (row.typed.isEmpty())
            continue;
        // The same text must be judged in the same words at the end of a program as in a step.
        const CheckedSetPoint end = CheckEndSetPoint(row.typed, limits);
        EXPECT_EQ(end.Problem, row.problem);
        // There is either a value or a problem, never both and never neither.
        EXPECT_EQ(end.Value.has_value(), row.problem.isEmpty());
    }
    // Without the limits, only the program's own range.
    EXPECT_TRUE(CheckEndSetPoint(QStringLiteral("150"), std::nullopt).Value);
}

} // namespace
} // namespace kelvora
