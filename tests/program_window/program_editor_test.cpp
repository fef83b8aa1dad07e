// The program editor offscreen: add, remove, move, save and load again; each
// kind of step with only its own fields; a problem at its field as it is
// typed, before Run.
#include "program/program_file.h"
#include "program_window/program_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using Column = ProgramEditor::Column;

// The row must have been added before the call: the list is the cell's widget, and cellWidget
// gives null for a cell that has none.
QComboBox* KindBox(ProgramEditor& editor, int row) {
    return static_cast<QComboBox*>(editor.Table()->cellWidget(row, Column::Type));
}

// Chooses the kind in the row's list, as the operator does, then types the
// cells given.
void Fill(ProgramEditor& editor, int row, StepKind kind,
          std::initializer_list<std::pair<Column, const char*>> cells) {
    // The kind goes first because a change of kind empties and refills cells of the row; texts
    // typed before it could be put away with the old kind's fields.
    KindBox(editor, row)->setCurrentText(EditorKindName(kind));
    // Each setText is a change of its own to the table, so the row passes through half-filled
    // states and only the last of them is what a test looks at.
    for (const auto& [column, text] : cells)
        editor.Table()->item(row, column)->setText(QString::fromUtf8(text));
}

QString Cell(const ProgramEditor& editor, int row, int column) {
    return editor.Table()->item(row, column)->text();
}

// The tests take this flag as the sign that a field belongs to the row's kind: a cell of another
// kind's field cannot be typed into.
bool Editable(const ProgramEditor& editor, int row, int column) {
    return (editor.Table()->item(row, column)->flags() & Qt::ItemIsEditable) != 0;
}

// Compares the whole brush, style and colour, so a cell without any background, whose brush has no
// pattern, does not count as marked.
bool Marked(const ProgramEditor& editor, int row, int column) {
    return editor.Table()->item(row, column)->background() ==
           QBrush(ProgramEditor::ProblemColour());
}

// The one program that the edited table, the saved file and the editor loaded from it are all
// compared with. The numbers of a step stand in the order target, rate, minutes, channel, band,
// time-out, so the wait is channel 2, within 0.5 °C, for at most 15 minutes. Numbers a kind does
// not use stay at zero.
Program Expected() {
    Program program;
    program.Steps = {{StepKind::RampAtRate, 50.0, 2.0},
                     {StepKind::Hold, 0, 0, 30.0},
                     {StepKind::Wait, 0, 0, 0, 2, 0.5, 15.0}};
    program.End = EndAction::GoTo;
    program.EndSetPoint = 20.0;
    return program;
}

// Goes the whole way round: the table is put in order by the buttons' methods, read as a program,
// saved, read by the file reader alone, then loaded into a second editor.
TEST(ProgramEditor, AddRemoveMoveSaveAndLoadComeBackAsTheSameProgram) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("soak.json"));
    ProgramEditor editor;
    editor.show();
    for (int i = 0; i < 4; ++i)
        editor.AddStep();
    ASSERT_EQ(editor.Table()->rowCount(), 4);
    // Written out of order, with one step too many.
    Fill(editor, 0, StepKind::Wait,
         {{Column::Channel, "2"}, {Column::Band, "0.5"}, {Column::Timeout, "15"}});
    Fill(editor, 1, StepKind::RampAtRate, {{Column::Target, "50"}, {Column::Rate, "2"}});
    Fill(editor, 2, StepKind::Hold, {{Column::Minutes, "99"}});
    Fill(editor, 3, StepKind::Hold, {{Column::Minutes, "30"}});
    // RemoveStep takes no row and works on the current cell's, so the cell is set first. Row 2 is
    // the 99 minute hold; wait, ramp and the 30 minute hold are left.
    editor.Table()->setCurrentCell(2, Column::Minutes);
    editor.RemoveStep();
    // MoveStep works on the current row too, and the current cell has to travel with the step. If
    // it stayed on row 0, the second call would move the ramp down and bring the wait back to the
    // top.
    editor.Table()->setCurrentCell(0, Column::Band);
    editor.MoveStep(1);
    editor.MoveStep(1); // wait, ramp, hold -> ramp, hold, wait
    editor.MoveStep(1); // already last: stays
    // Entry 1 is the ending that goes to a set point, GoTo in Expected. It is chosen before the
    // text is typed, as choosing it may fill in a set point of its own.
    editor.findChild<QComboBox*>(QStringLiteral("EndAction"))->setCurrentIndex(1);
    editor.EndSetPoint()->setText(QStringLiteral("20"));

    // Edited gives no program when a field is wrong and puts the reason in error, which is printed
    // should the comparison fail.
    std::string error;
    ASSERT_EQ(editor.Edited(error), Expected()) << error;
    // The moved rows keep their kinds and only their own fields.
    EXPECT_EQ(editor.StepKindAt(0), StepKind::RampAtRate);
    // The wait was typed into row 0 and is now in row 2, which was a hold's row: both its kind and
    // which of its cells can be edited must have come along.
    EXPECT_EQ(editor.StepKindAt(2), StepKind::Wait);
    EXPECT_FALSE(Editable(editor, 2, Column::Minutes));
    EXPECT_TRUE(Editable(editor, 2, Column::Band));
    ASSERT_TRUE(editor.SaveTo(path)) << editor.Message().toStdString();
    // Read back without the editor, so that a fault made alike in its saving and its loading
    // cannot hide.
    const ProgramReading saved = LoadProgramFile(path);
    ASSERT_TRUE(saved.Read) << saved.Error;
    EXPECT_EQ(*saved.Read, Expected());

    // A new editor has no steps, so what it shows after loading can only come from the file.
    ProgramEditor again;
    ASSERT_TRUE(again.LoadFrom(path));
    EXPECT_EQ(again.Table()->rowCount(), 3);
    EXPECT_EQ(again.Edited(error), Expected()) << error;
    // The ramp's minutes are 0 in the program, yet the cell must be empty and not read "0",
    // because a ramp at a rate has no such field. The same goes for the hold's target.
    EXPECT_EQ(Cell(again, 0, Column::Minutes), "");
    EXPECT_EQ(Cell(again, 1, Column::Target), "");

    // Pictures are made only when the variable names a folder; an ordinary run skips this and
    // leaves no files behind.
    const QString shots = qEnvironmentVariable("KELVORA_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        again.resize(760, 320);
        again.show();
        EXPECT_TRUE(again.grab().save(shots + QStringLiteral("/program-editor.png")));
    }
}

// A new row ("hold 10") switched to each kind shows that kind's fields with
// their defaults, and runs as it is.
TEST(ProgramEditor, ANewRowSwitchedToEachKindRunsWithItsDefaults) {
    // For each kind, the cells that must be open and the step that must come out when nothing is
    // typed. The 10 minutes of a new hold carry over to a ramp over a time, since both kinds have
    // that field.
    struct Row {
        StepKind kind;
        std::vector<Column> fields;
        ProgramStep step;
    } const rows[] = {
        {StepKind::RampAtRate, {Column::Target, Column::Rate}, {StepKind::RampAtRate, 25.0, 1.0}},
        {StepKind::RampOver,
         {Column::Target, Column::Minutes},
         {StepKind::RampOver, 25.0, 0.0, 10.0}},
        {StepKind::Hold, {Column::Minutes}, {StepKind::Hold, 0.0, 0.0, 10.0}},
        {StepKind::Wait,
         {Column::Channel, Column::Band, Column::Timeout},
         {StepKind::Wait, 0.0, 0.0, 0.0, 1, 0.5, 0.0}},
    };
    // A fresh editor for each kind, so that no field put away by the kind before can come back in
    // place of a default.
    for (const Row& row : rows) {
        SCOPED_TRACE(EditorKindName(row.kind).toStdString());
        ProgramEditor editor;
        editor.show();
        std::vector<Program> ran;
        // Stands in for the program's start: it keeps what it is handed and returns no complaint,
        // after which the editor is expected to hide. The name is the one for a program that was
        // never saved or loaded.
        editor.OnRun = [&](const Program& program, const std::string& file) {
            ran.push_back(program);
            EXPECT_EQ(file, "unsaved program");
            return std::string();
        };
        EXPECT_FALSE(editor.RunButton()->isEnabled());
        editor.AddStep();
        KindBox(editor, 0)->setCurrentText(EditorKindName(row.kind));
        // Starts at Target to leave out the Type column, and relies on the field columns following
        // one another up to Columns.
        for (int column = Column::Target; column < Column::Columns; ++column) {
            const bool own =
                std::find(row.fields.begin(), row.fields.end(), column) != row.fields.end();
            EXPECT_EQ(Editable(editor, 0, column), own) << column;
            if (!own) {
                EXPECT_EQ(Cell(editor, 0, column), "") << column;
            }
        }
        EXPECT_TRUE(editor.RunButton()->isEnabled()) << editor.Message().toStdString();
        EXPECT_TRUE(editor.SaveButton()->isEnabled());
        EXPECT_EQ(editor.Message(), "");
        // A click on a disabled button does nothing, so exactly one run also shows that the button
        // was really enabled.
        editor.RunButton()->click();
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0].Steps, std::vector<ProgramStep>{row.step});
        EXPECT_TRUE(editor.isHidden());
    }
}

// A field of another kind is put away and comes back with its kind; one
// both kinds have stays; a ramp below another starts from its target.
TEST(ProgramEditor, FieldsPutAwayComeBackWithTheirKind) {
    ProgramEditor editor;
    editor.AddStep();
    // Both fields are given values other than the defaults, 25 °C and 10 minutes, so a value that
    // comes back cannot be mistaken for a default.
    Fill(editor, 0, StepKind::RampOver, {{Column::Target, "60"}, {Column::Minutes, "30"}});
    Fill(editor, 0, StepKind::Hold, {});
    // A hold has no target, so the 60 is out of sight, while the minutes stay in place with their
    // 30.
    EXPECT_EQ(Cell(editor, 0, Column::Target), "");
    EXPECT_EQ(Cell(editor, 0, Column::Minutes), "30");
    // A wait has neither target nor minutes, so now both are put away and only the band is typed.
    Fill(editor, 0, StepKind::Wait, {{Column::Band, "2"}});
    Fill(editor, 0, StepKind::RampAtRate, {});
    // The 60 has come through two other kinds. The rate was never typed and so gets its default,
    // and the minutes stay away because this kind does not have them.
    EXPECT_EQ(Cell(editor, 0, Column::Target), "60");
    EXPECT_EQ(Cell(editor, 0, Column::Rate), "1");
    EXPECT_EQ(Cell(editor, 0, Column::Minutes), "");
    Fill(editor, 0, StepKind::Wait, {});
    // The band typed before, not the default 0.5.
    EXPECT_EQ(Cell(editor, 0, Column::Band), "2");

    // Row 0 must be a ramp again, as the new row below takes its starting target from it: 60
    // instead of the usual 25.
    Fill(editor, 0, StepKind::RampAtRate, {});
    editor.AddStep();
    Fill(editor, 1, StepKind::RampOver, {});
    EXPECT_EQ(Cell(editor, 1, Column::Target), "60");
    std::string error;
    EXPECT_TRUE(editor.Edited(error)) << error;
}

// Each row breaks one good field of the second step, looks at every place where the problem shows,
// then puts the old text back.
TEST(ProgramEditor, ABadFieldIsShownAtItsRowAndNothingRuns) {
    // The first text is a four and a letter O. The -250 lies below the module's limit of -20 as
    // well as the program's own -200, and the sentence expected is the program's: its own range
    // comes before the module's.
    struct Row {
        StepKind kind;
        Column column;
        const char* typed;
        const char* problem;
    } const rows[] = {
        {StepKind::RampAtRate, Column::Target, "4O", "'4O' is not a number"},
        {StepKind::RampAtRate, Column::Rate, "-2",
         "the rate must be above 0 °C/min (a ramp goes down when its target is lower)"},
        {StepKind::RampAtRate, Column::Rate, "0.001",
         "0.001 °C/min is slower than the slowest ramp, 0.0012 °C/min"},
        {StepKind::RampAtRate, Column::Target, "150",
         "150 °C is above the module's upper limit, 100.0 °C"},
        {StepKind::RampOver, Column::Target, "-250",
         "-250 °C is below -200 °C, the lowest a program goes to"},
        {StepKind::RampOver, Column::Minutes, " ", "enter how many minutes the ramp takes"},
        {StepKind::Hold, Column::Minutes, "-5", "the minutes cannot be negative"},
        {StepKind::Hold, Column::Minutes, "2,5", "'2,5' is not a number: write 2.5"},
        {StepKind::Hold, Column::Minutes, "2000000",
         "2000000 minutes is more than a step may last, 1000000 minutes (about two years)"},
        {StepKind::Wait, Column::Channel, "3", "the channel is 1 or 2, not 3"},
        {StepKind::Wait, Column::Band, "0", "the band must be above 0 °C"},
        {StepKind::Wait, Column::Band, "inf", "'inf' is not a number"},
        {StepKind::Wait, Column::Timeout, "-1",
         "the time-out cannot be negative (leave it empty to wait as long as it takes)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        ProgramEditor editor;
        // Set before the steps are added. The default target of 25 °C lies within these limits, so
        // the rows start out good.
        editor.ModuleLimits = [] { return SetPointRange{{-20.0, 100.0}}; };
        int runs = 0;
        editor.OnRun = [&](const Program&, const std::string&) {
            ++runs;
            return std::string();
        };
        editor.show();
        // Two steps, with the second one broken: the message must count from one (row 1 is "Step
        // 2"), and the untouched first row shows that the mark stays where the problem is.
        editor.AddStep();
        editor.AddStep();
        Fill(editor, 1, row.kind, {});
        // Without this, a row that was faulty from the start would pass for one that the typed
        // text had spoiled.
        ASSERT_TRUE(editor.RunButton()->isEnabled()) << editor.Message().toStdString();
        const QString good = Cell(editor, 1, row.column);

        editor.Table()->item(1, row.column)->setText(QString::fromUtf8(row.typed));
        EXPECT_TRUE(Marked(editor, 1, row.column));
        EXPECT_EQ(editor.Table()->item(1, row.column)->toolTip().toStdString(), row.problem);
        // Taken from the table itself: the message must name the column just as the operator sees
        // it, whatever the heading says.
        const std::string header =
            editor.Table()->horizontalHeaderItem(row.column)->text().toStdString();
        EXPECT_EQ(editor.Message().toStdString(), "Step 2, " + header + ": " + row.problem);
        EXPECT_FALSE(Marked(editor, 0, Column::Minutes));
        EXPECT_FALSE(editor.RunButton()->isEnabled());
        EXPECT_FALSE(editor.SaveButton()->isEnabled());
        // Clicked all the same: the count must stay at 0, and the 1 expected at the end is then
        // the run after the repair.
        editor.RunButton()->click();
        EXPECT_EQ(runs, 0);
        std::string error;
        EXPECT_FALSE(editor.Edited(error));
        EXPECT_EQ(error, editor.Message().toStdString());

        // Put right: the mark and the message go, and it runs.
        editor.Table()->item(1, row.column)->setText(good);
        EXPECT_FALSE(Marked(editor, 1, row.column));
        EXPECT_EQ(editor.Message(), "");
        editor.RunButton()->click();
        EXPECT_EQ(runs, 1);
    }
}

TEST(ProgramEditor, EveryProblemIsMarkedAndTheEndIsCheckedToo) {
    ProgramEditor editor;
    editor.show();
    // An empty table has no cell to mark, so the message alone says why there is nothing to run,
    // and Edited gives the same sentence.
    EXPECT_EQ(editor.Message(), "No steps yet: Add one.");
    std::string error;
    EXPECT_FALSE(editor.Edited(error));
    EXPECT_EQ(error, "No steps yet: Add one.");

    editor.AddStep();
    editor.AddStep();
    EXPECT_EQ(editor.Message(), "");
    Fill(editor, 0, StepKind::RampAtRate, {{Column::Rate, "x"}});
    Fill(editor, 1, StepKind::Hold, {{Column::Minutes, ""}});
    // The message gives the first problem from the top and only counts the others: two faults make
    // "1 more".
    EXPECT_EQ(editor.Message(),
              "Step 1, Rate °C/min: 'x' is not a number (and 1 more, marked in red)");
    EXPECT_TRUE(Marked(editor, 0, Column::Rate));
    EXPECT_TRUE(Marked(editor, 1, Column::Minutes));
    // Fields a kind does not have are never marked.
    EXPECT_FALSE(Marked(editor, 0, Column::Minutes));

    // Both rows are put right first, so that the end's set point is the only thing left to
    // complain about.
    Fill(editor, 0, StepKind::RampAtRate, {{Column::Rate, "1"}});
    Fill(editor, 1, StepKind::Hold, {{Column::Minutes, "5"}});
    auto* end = editor.findChild<QComboBox*>(QStringLiteral("EndAction"));
    end->setCurrentIndex(1);
    // A set point to begin with, for the operator to change.
    EXPECT_EQ(editor.EndSetPoint()->text(), "25");
    EXPECT_TRUE(editor.RunButton()->isEnabled());
    // The end has no row or heading, so the message names the place in words; the tool tip carries
    // the bare problem, as it does for a cell.
    editor.EndSetPoint()->setText(QStringLiteral("hot"));
    EXPECT_EQ(editor.Message(), "At the end, the set point: 'hot' is not a number");
    EXPECT_EQ(editor.EndSetPoint()->toolTip(), "'hot' is not a number");
    EXPECT_FALSE(editor.RunButton()->isEnabled());
    // Keeping the last set point needs none.
    end->setCurrentIndex(0);
    // Nobody has corrected "hot": with this ending the field is not checked at all.
    EXPECT_TRUE(editor.RunButton()->isEnabled());
    EXPECT_EQ(editor.Message(), "");
}

// A wheel turned over the table scrolls it and changes no step's kind,
// unless the operator has clicked into that step's list.
TEST(ProgramEditor, AWheelOverTheTableLeavesTheKinds) {
    ProgramEditor editor;
    editor.show();
    // A widget has the keyboard focus only inside the active window, and setFocus below would not
    // be enough without this.
    QApplication::setActiveWindow(&editor);
    editor.AddStep();
    QComboBox* kind = KindBox(editor, 0);
    // One notch towards the operator (-120), sent straight to the list. Left to itself, a combo
    // box would go on to its next entry.
    const auto turn = [&] {
        QWheelEvent wheel(QPointF(5, 5), kind->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(kind, &wheel);
    };
    turn();
    EXPECT_EQ(editor.StepKindAt(0), StepKind::Hold);
    kind->setFocus();
    // Must hold before the second turn, which would otherwise repeat the first case.
    ASSERT_TRUE(kind->hasFocus());
    turn();
    // Wait is the entry after Hold, so one notch moves the kind by one.
    EXPECT_EQ(editor.StepKindAt(0), StepKind::Wait);
}

// A file keeps the file format's sentences: they name the file and the
// step, and the table is left as it was.
TEST(ProgramEditor, AFaultyFileIsRefusedInTheFilesWords) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("both.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well-formed JSON with one fault: a ramp takes a rate or minutes, and this one has both.
    file.write(R"({"steps": [{"type": "ramp", "to": 40, "rate": 1, "minutes": 10}]})");
    // Closed before loading, so that the text is in the file and not still in the buffer.
    file.close();
    ProgramEditor editor;
    editor.AddStep();
    EXPECT_FALSE(editor.LoadFrom(path));
    EXPECT_EQ(editor.Message().toStdString(),
              path.toStdString() + ": step 1 (ramp): needs either \"rate\" (°C/min) or "
                                   "\"minutes\", not both or neither");
    EXPECT_EQ(editor.Table()->rowCount(), 1);
    // The file has one step as well, so the row count alone would not show a replaced table; a
    // hold instead of the file's ramp does.
    EXPECT_EQ(editor.StepKindAt(0), StepKind::Hold);
}

} // namespace
} // namespace kelvora
