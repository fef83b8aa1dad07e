// The program editor offscreen: add, remove, move, save and load again; what
// the table cannot be is refused as a file would be.
#include "program/program_file.h"
#include "program_window/program_editor.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Column = ProgramEditor::Column;

// Chooses the step's type, blanks the other columns and then writes the given cells, so a row
// filled twice keeps nothing from its earlier use: the "-5" minutes of a hold are gone once the
// row becomes a ramp. The row has to exist already.
void Fill(ProgramEditor& editor, int row, const char* type,
          std::initializer_list<std::pair<Column, const char*>> cells) {
    QTableWidget* table = editor.Table();
    static_cast<QComboBox*>(table->cellWidget(row, Column::Type))
        ->setCurrentText(QString::fromLatin1(type));
    // Columns is the loop's end, one past the last real column. Type is left out, as its cell
    // holds the combo box.
    for (int column = Column::Target; column < Column::Columns; ++column)
        table->item(row, column)->setText({});
    for (const auto& [column, text] : cells)
        table->item(row, column)->setText(QString::fromUtf8(text));
}

// The zeros are placeholders: the minutes are a step's fourth value and channel, band and time-out
// its fifth to seventh, so the wait reads channel 2, ±0.5, 15 minutes.
Program Expected() {
    Program program;
    program.Steps = {{StepKind::RampAtRate, 50.0, 2.0},
                     {StepKind::Hold, 0, 0, 30.0},
                     {StepKind::Wait, 0, 0, 0, 2, 0.5, 15.0}};
    program.End = EndAction::GoTo;
    program.EndSetPoint = 20.0;
    return program;
}

// Compares with the same program at three points: the edited table, the file as LoadProgramFile
// reads it, and a second editor loaded from that file. A mistake made alike in saving and loading
// would still show in the middle one.
TEST(ProgramEditor, AddRemoveMoveSaveAndLoadComeBackAsTheSameProgram) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("soak.json"));
    ProgramEditor editor;
    editor.show();
    for (int i = 0; i < 4; ++i)
        editor.AddStep();
    ASSERT_EQ(editor.Table()->rowCount(), 4);
    // Written out of order, with one step too many.
    Fill(editor, 0, "wait",
         {{Column::Channel, "2"}, {Column::Band, "0.5"}, {Column::Timeout, "15"}});
    Fill(editor, 1, "ramp", {{Column::Target, "50"}, {Column::Rate, "2"}});
    Fill(editor, 2, "hold", {{Column::Minutes, "99"}});
    Fill(editor, 3, "hold", {{Column::Minutes, "30"}});
    // RemoveStep takes the current row. The 99 minutes mark the surplus step, so removing another
    // row would show in the result.
    editor.Table()->setCurrentCell(2, Column::Minutes);
    editor.RemoveStep();
    editor.Table()->setCurrentCell(0, Column::Band);
    // The current cell has to travel with the moved step. If it stayed on row 0, the second call
    // would swap ramp and wait back again.
    editor.MoveStep(1);
    editor.MoveStep(1); // wait, ramp, hold -> ramp, hold, wait
    editor.MoveStep(1); // already last: stays
    editor.findChild<QComboBox*>(QStringLiteral("EndAction"))->setCurrentIndex(1);
    editor.findChild<QLineEdit*>(QStringLiteral("EndSetPoint"))->setText(QStringLiteral("20"));

    std::string error;
    ASSERT_EQ(editor.Edited(error), Expected()) << error;
    ASSERT_TRUE(editor.SaveTo(path)) << editor.Message().toStdString();
    const ProgramReading saved = LoadProgramFile(path);
    ASSERT_TRUE(saved.Read) << saved.Error;
    EXPECT_EQ(*saved.Read, Expected());

    ProgramEditor again;
    ASSERT_TRUE(again.LoadFrom(path));
    EXPECT_EQ(again.Table()->rowCount(), 3);
    EXPECT_EQ(again.Edited(error), Expected()) << error;

    // Pictures are taken only on request: an unset or empty variable skips this block.
    const QString shots = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        again.resize(760, 320);
        again.show();
        EXPECT_TRUE(again.grab().save(shots + QStringLiteral("/program-editor.png")));
    }
}

TEST(ProgramEditor, WhatTheTableCannotBeIsRefusedAsAFileWouldBeAndNothingRuns) {
    ProgramEditor editor;
    int runs = 0;
    editor.OnRun = [&](const Program&, const std::string&) {
        ++runs;
        return std::string();
    };
    std::string error;
    EXPECT_FALSE(editor.Edited(error));
    EXPECT_EQ(error, "unsaved program: the program has no steps");

    editor.AddStep();
    Fill(editor, 0, "hold", {{Column::Minutes, "-5"}});
    EXPECT_FALSE(editor.Edited(error));
    EXPECT_EQ(error, "unsaved program: step 1 (hold): negative duration -5");
    // A letter O follows the 4. The cell fails as it is turned into a number, so the message names
    // the column and not the step's type.
    Fill(editor, 0, "ramp", {{Column::Target, "4O"}, {Column::Rate, "1"}});
    EXPECT_FALSE(editor.Edited(error));
    EXPECT_EQ(error, "unsaved program: step 1: '4O' in To °C is not a number");

    // The button must refuse just as Edited did, with the same text, and never call OnRun. The
    // click after the correction raises the count to 1, which shows that the button is connected
    // and the 0 came from the refusal.
    editor.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(editor.Message().toStdString(), error);
    Fill(editor, 0, "ramp", {{Column::Target, "40"}, {Column::Rate, "1"}});
    editor.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace kelvora
