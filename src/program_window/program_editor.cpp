/*
 * Edits a set-point program as a table with a row for each step and an end action below it. The
 * widgets themselves hold the program: Check reads their texts into a Program or a list of
 * problems, and Validate shows that result in the cells, the message and the Run and Save buttons.
 * The operator's edits reach Validate through the widgets' signals, while code that fills, moves
 * or removes rows blocks the table's signals and validates once the rows are whole again. Saving
 * and running take the program from Edited, which passes it through the file's writer and reader
 * first.
 */
#include "program_window/program_editor.h"

#include "program/program_file.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvora {

namespace {

// Said while the table is empty, and why an empty one is no program.
constexpr char NoSteps[] = "No steps yet: Add one.";

// A field's text while its step is of another kind, for when it is again.
constexpr int PutAwayRole = Qt::UserRole;

// This holds only while the columns from Target on stand in the order of StepField: the column
// Target is the field numbered 0, the next one 1. Check relies on the same order when it turns a
// problem's field back into a column.
StepField FieldOf(int column) {
    return static_cast<StepField>(column - ProgramEditor::Target);
}

// A kind that the list does not offer gets index 0, the first entry, so the result is usable as a
// list index in any case.
int KindIndex(StepKind kind) {
    for (std::size_t i = 0; i < EditorStepKinds.size(); ++i)
        if (EditorStepKinds[i] == kind)
            return static_cast<int>(i);
    return 0;
}

QString StepFieldText(const ProgramStep& step, StepField field) {
    switch (field) {
    case StepField::Target:
        return FieldNumber(step.Target);
    case StepField::Rate:
        return FieldNumber(step.RatePerMinute);
    case StepField::Minutes:
        return FieldNumber(step.Minutes);
    case StepField::Channel:
        return QString::number(step.Channel);
    case StepField::Band:
        return FieldNumber(step.Band);
    case StepField::Timeout:
        // Zero means no time-out and is shown as an empty field, matching the column's tool tip.
        return step.TimeoutMinutes > 0 ? FieldNumber(step.TimeoutMinutes) : QString();
    }
    return {};
}

} // namespace

ProgramEditor::ProgramEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProgramEditor"));
    setWindowTitle(QStringLiteral("Set-point program"));
    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("Steps"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Step"), QStringLiteral("To °C"),
                                        QStringLiteral("Rate °C/min"), QStringLiteral("Minutes"),
                                        QStringLiteral("Channel"), QStringLiteral("Band ±°C"),
                                        QStringLiteral("Time-out min")});
    m_table->horizontalHeaderItem(Timeout)->setToolTip(
        QStringLiteral("Empty: the wait lasts as long as it takes"));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_table, &QTableWidget::itemChanged, this, [this] { Validate(); });

    auto* steps = new QHBoxLayout;
    auto button = [&](const QString& text, const char* name, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // A push button in a dialog is otherwise an auto-default one, which Enter can press while
        // the operator is typing in a field.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        steps->addWidget(b);
        return b;
    };
    button(QStringLiteral("Add"), "Add", [this] { AddStep(); });
    button(QStringLiteral("Remove"), "Remove", [this] { RemoveStep(); });
    button(QStringLiteral("Up"), "Up", [this] { MoveStep(-1); });
    button(QStringLiteral("Down"), "Down", [this] { MoveStep(1); });
    steps->addStretch();
    button(QStringLiteral("Load…"), "Load", [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Load program"), ProgramFolder(),
                                         QStringLiteral("Programs (*.json)"));
        if (!path.isEmpty())
            LoadFrom(path);
    });
    m_save = button(QStringLiteral("Save as…"), "SaveAs", [this] {
        // The dialog opens at the file last loaded or saved, so that saving again to the same
        // place needs no search.
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save program as"), m_path.isEmpty() ? ProgramFolder() : m_path,
            QStringLiteral("Programs (*.json)"));
        if (!path.isEmpty())
            SaveTo(path);
    });

    auto* end = new QHBoxLayout;
    end->addWidget(new QLabel(QStringLiteral("At the end:"), this));
    m_endAction = new QComboBox(this);
    m_endAction->setObjectName(QStringLiteral("EndAction"));
    m_endAction->addItems(
        {QStringLiteral("keep the last set point"), QStringLiteral("go to the set point")});
    m_endSetPoint = new QLineEdit(this);
    m_endSetPoint->setObjectName(QStringLiteral("EndSetPoint"));
    m_endSetPoint->setPlaceholderText(QStringLiteral("°C"));
    m_endSetPoint->setEnabled(false);
    // Connected only after the entries are added: filling an empty list selects its first entry,
    // and that signal would run Validate before the widgets it uses have been made.
    connect(m_endAction, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_endSetPoint->setEnabled(index == 1);
        // Only a blank field is filled, so a set point typed earlier is kept when the operator
        // switches the end action away and back.
        if (index == 1 && m_endSetPoint->text().trimmed().isEmpty())
            m_endSetPoint->setText(DefaultFieldText(StepField::Target, std::nullopt));
        Validate();
    });
    connect(m_endSetPoint, &QLineEdit::textChanged, this, [this] { Validate(); });
    end->addWidget(m_endAction);
    end->addWidget(m_endSetPoint);
    end->addStretch();

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    m_run = buttons->addButton(QStringLiteral("Run"), QDialogButtonBox::AcceptRole);
    m_run->setObjectName(QStringLiteral("Run"));
    buttons->addButton(QDialogButtonBox::Close);
    // Goes to Run and not straight to accept, so the dialog stays open with its message when the
    // program is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Run(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(steps);
    layout->addLayout(end);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    resize(760, 360);
    // Has to come last, as it uses the table, the end fields, the message and both buttons. It
    // also puts the buttons in their first state: disabled, with no steps yet.
    Validate();
}

void ProgramEditor::showEvent(QShowEvent* event) {
    // The module's limits may be known by now.
    Validate();
    QDialog::showEvent(event);
}

// Works on the kind lists that InsertRow registers. A wheel event over a list without the focus is
// passed to the table's viewport, and returning true keeps the list from seeing it and changing
// the step's kind.
bool ProgramEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const auto* box = qobject_cast<QComboBox*>(watched);
        if (box != nullptr && !box->hasFocus()) {
            QCoreApplication::sendEvent(m_table->viewport(), event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Until the loop below is done, some cells of the new row have no item, and Validate reads the
// items through their pointers. The block keeps itemChanged from running it too early, so the
// caller has to call Validate afterwards.
void ProgramEditor::InsertRow(int row, const ProgramStep& step) {
    const QSignalBlocker blocker(m_table);
    m_table->insertRow(row);
    auto* kind = new QComboBox(m_table);
    for (const StepKind each : EditorStepKinds)
        kind->addItem(EditorKindName(each));
    // Set before the signal is connected, so that KindChosen does not take the first choice for a
    // change. The "kind" property holds the index the row's fields now match; KindChosen needs it
    // because the signal brings only the new index.
    kind->setCurrentIndex(KindIndex(step.Kind));
    kind->setProperty("kind", KindIndex(step.Kind));
    // A wheel turned over the table scrolls it: only a list the operator
    // has clicked into changes with the wheel.
    kind->setFocusPolicy(Qt::StrongFocus);
    kind->installEventFilter(this);
    // The list is captured and not its row, since rows shift when steps are added or removed above
    // it; KindChosen looks the row up each time.
    connect(kind, &QComboBox::currentIndexChanged, this,
            [this, kind](int index) { KindChosen(kind, index); });
    m_table->setCellWidget(row, Type, kind);
    for (int column = Target; column < Columns; ++column) {
        const StepField field = FieldOf(column);
        // A field that does not apply still gets an item, with empty text, because Check, Validate
        // and KindChosen use the items without testing for null.
        m_table->setItem(row, column,
                         new QTableWidgetItem(FieldApplies(step.Kind, field)
                                                  ? StepFieldText(step, field)
                                                  : QString()));
    }
}

// The cast relies on InsertRow putting a QComboBox in the Type column of each row. The row must
// exist; StepKindAt and SetStepKind use the result without a test.
QComboBox* ProgramEditor::KindBox(int row) const {
    return static_cast<QComboBox*>(m_table->cellWidget(row, Type));
}

// A list with nothing selected has index -1, which as an unsigned index would lie far beyond the
// array; the clamp makes it 0, the first kind.
StepKind ProgramEditor::StepKindAt(int row) const {
    const int index = KindBox(row)->currentIndex();
    return EditorStepKinds[static_cast<std::size_t>(
        std::clamp(index, 0, static_cast<int>(EditorStepKinds.size()) - 1))];
}

// Goes through the list, so KindChosen converts the row's fields just as for the operator's
// choice. Setting the kind the row already has sends no signal and changes nothing.
void ProgramEditor::SetStepKind(int row, StepKind kind) {
    KindBox(row)->setCurrentIndex(KindIndex(kind));
}

// Converts a row's fields from its old kind to the new one. If a cell holds "2.5" and the new kind
// lacks that field, the text moves to PutAwayRole and the cell goes blank; once a later kind has
// the field, "2.5" returns. Fields that both kinds have, or neither, stay as they are.
void ProgramEditor::KindChosen(QComboBox* box, int index) {
    int row = 0;
    while (row < m_table->rowCount() && KindBox(row) != box)
        ++row;
    if (row == m_table->rowCount() || index < 0)
        return;
    const StepKind before =
        EditorStepKinds[static_cast<std::size_t>(box->property("kind").toInt())];
    const StepKind now = EditorStepKinds[static_cast<std::size_t>(index)];
    // Updated once the old index has been read, so that the next change starts from this kind.
    box->setProperty("kind", index);
    {
        // Each setText would otherwise run Validate on a row only partly converted; one call after
        // the loop is enough.
        const QSignalBlocker blocker(m_table);
        for (int column = Target; column < Columns; ++column) {
            const StepField field = FieldOf(column);
            QTableWidgetItem* item = m_table->item(row, column);
            const bool had = FieldApplies(before, field);
            const bool has = FieldApplies(now, field);
            if (had && !has) {
                item->setData(PutAwayRole, item->text());
                item->setText({});
            } else if (!had && has) {
                // A field that was blank when put away counts as having no text, so it gets the
                // default. The stored text is not removed on its return, but the next putting away
                // overwrites it.
                const QString putAway = item->data(PutAwayRole).toString();
                item->setText(putAway.isEmpty() ? DefaultFieldText(field, TargetBefore(row))
                                                : putAway);
            }
        }
    }
    Validate();
}

// Looks upwards for the nearest ramp, since the other kinds are not taken as setting a target.
// With a ramp to 50 in row 0 and a hold in row 1, row 2 gets 50; row 0 itself gets none. A ramp
// whose fields give no valid step is passed over and the search goes on. No limits are passed, so
// a target beyond the module's own does not rule a ramp out.
std::optional<double> ProgramEditor::TargetBefore(int row) const {
    for (int above = row - 1; above >= 0; --above) {
        const StepKind kind = StepKindAt(above);
        if (kind != StepKind::RampAtRate && kind != StepKind::RampOver)
            continue;
        std::array<QString, StepFieldCount> texts;
        for (int column = Target; column < Columns; ++column)
            texts[static_cast<std::size_t>(column - Target)] = m_table->item(above, column)->text();
        if (const CheckedStep checked = CheckStepFields(kind, texts, std::nullopt); checked.Step)
            return checked.Step->Target;
    }
    return std::nullopt;
}

// Replaces whatever the table held, put-away texts included, as these live in the removed items.
void ProgramEditor::ShowProgram(const Program& program) {
    {
        const QSignalBlocker blocker(m_table);
        m_table->setRowCount(0);
    }
    for (const ProgramStep& step : program.Steps)
        InsertRow(m_table->rowCount(), step);
    {
        // Blocked so that the list's handler does not fill in a default set point. The handler
        // would also have enabled the field, which is why that is done by hand below.
        const QSignalBlocker blocker(m_endAction);
        m_endAction->setCurrentIndex(program.End == EndAction::GoTo ? 1 : 0);
    }
    m_endSetPoint->setEnabled(program.End == EndAction::GoTo);
    m_endSetPoint->setText(program.End == EndAction::GoTo ? FieldNumber(program.EndSetPoint)
                                                          : QString());
    // Needed even though setText may have validated already: textChanged is not sent when the text
    // stays the same.
    Validate();
}

// Reads the widgets afresh on each call and changes none of them. Problems are gathered in table
// order with the end's last, so the front one is the topmost. An empty table gives neither a
// problem nor a program, and callers have to tell that case apart. The limits are asked for each
// time, as they may become known while the dialog is open; without them the checks get none.
ProgramEditor::Checked ProgramEditor::Check() const {
    const SetPointRange limits = ModuleLimits ? ModuleLimits() : std::nullopt;
    Checked checked;
    Program program;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        std::array<QString, StepFieldCount> texts;
        for (int column = Target; column < Columns; ++column)
            texts[static_cast<std::size_t>(column - Target)] = m_table->item(row, column)->text();
        const CheckedStep step = CheckStepFields(StepKindAt(row), texts, limits);
        for (const FieldProblem& problem : step.Problems)
            checked.Problems.push_back(
                {row, Target + static_cast<int>(problem.Field), problem.Text});
        // A step that fails is left out, so `program` may be short here; it is handed out only
        // when there are no problems at all.
        if (step.Step)
            program.Steps.push_back(*step.Step);
    }
    if (m_endAction->currentIndex() == 1) {
        const CheckedSetPoint end = CheckEndSetPoint(m_endSetPoint->text(), limits);
        if (end.Value) {
            program.End = EndAction::GoTo;
            program.EndSetPoint = *end.Value;
        } else {
            // Row -1 stands for the end action, which has no row; Sentence and Validate test for a
            // negative row, and the column is then not used.
            checked.Problems.push_back({-1, Type, end.Problem});
        }
    }
    if (checked.Problems.empty() && !program.Steps.empty())
        checked.Read = program;
    return checked;
}

// Rows count from 0 and the operator's steps from 1: a problem in row 1 under "Minutes" reads
// "Step 2, Minutes: …". Both texts go in with a single arg call, so a marker such as %1 inside one
// of them is not replaced.
QString ProgramEditor::Sentence(const Problem& problem) const {
    if (problem.Row < 0)
        return QStringLiteral("At the end, the set point: %1").arg(problem.Text);
    return QStringLiteral("Step %1, %2: %3")
        .arg(problem.Row + 1)
        .arg(m_table->horizontalHeaderItem(problem.Column)->text(), problem.Text);
}

// Brings the whole display in line with what Check finds. It can be called at any time once the
// rows are whole, and repeating it does no harm.
void ProgramEditor::Validate() {
    const Checked checked = Check();
    {
        // Setting an item's flags, background, icon or tool tip sends itemChanged, which is
        // connected to this method; without the block it would call itself again and again.
        const QSignalBlocker blocker(m_table);
        const QBrush absent = palette().brush(QPalette::Window);
        for (int row = 0; row < m_table->rowCount(); ++row) {
            const StepKind kind = StepKindAt(row);
            for (int column = Target; column < Columns; ++column) {
                QTableWidgetItem* item = m_table->item(row, column);
                const StepField field = FieldOf(column);
                if (!FieldApplies(kind, field)) {
                    // Greyed and closed: not a field of this kind of step.
                    item->setFlags(Qt::ItemIsSelectable);
                    item->setBackground(absent);
                    item->setIcon({});
                    item->setToolTip(QStringLiteral("Not for a %1 step").arg(EditorKindName(kind)));
                    continue;
                }
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
                const auto problem = std::find_if(
                    checked.Problems.begin(), checked.Problems.end(),
                    [&](const Problem& p) { return p.Row == row && p.Column == column; });
                const bool marked = problem != checked.Problems.end();
                // An empty brush gives the cell its usual background back, which removes the mark
                // of a problem since corrected or the grey of a kind since changed.
                item->setBackground(marked ? QBrush(ProblemColour()) : QBrush());
                // Seen on a selected row too, which hides the background.
                item->setIcon(marked ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                     : QIcon());
                // The problem comes first; without one, an optional field shows its column's hint
                // on what leaving it empty means.
                item->setToolTip(problem != checked.Problems.end() ? problem->Text
                                 : FieldOptional(kind, field)
                                     ? m_table->horizontalHeaderItem(column)->toolTip()
                                     : QString());
            }
        }
    }
    const auto end = std::find_if(checked.Problems.begin(), checked.Problems.end(),
                                  [](const Problem& p) { return p.Row < 0; });
    m_endSetPoint->setStyleSheet(
        end != checked.Problems.end()
            ? QStringLiteral("QLineEdit { background: %1; }").arg(ProblemColour().name())
            : QString());
    m_endSetPoint->setToolTip(end != checked.Problems.end() ? end->Text : QString());

    // Both buttons follow the same result, so a program that cannot be run cannot be saved either.
    const bool ready = checked.Read.has_value();
    m_run->setEnabled(ready);
    m_save->setEnabled(ready);
    if (!checked.Problems.empty()) {
        QString text = Sentence(checked.Problems.front());
        // Only the first problem is spelled out: with three, the message ends in "(and 2 more,
        // marked in red)".
        if (checked.Problems.size() > 1)
            text +=
                QStringLiteral(" (and %1 more, marked in red)").arg(checked.Problems.size() - 1);
        SetMessage(text, MessageKind::Problem);
    } else if (m_table->rowCount() == 0) {
        SetMessage(QString::fromLatin1(NoSteps), MessageKind::Hint);
    } else if (m_messageKind != MessageKind::Note) {
        // An earlier problem or hint no longer holds and is cleared. A Note stays, such as the one
        // on a failed save, since correct steps do not make it untrue.
        SetMessage({});
    }
    // Comes after the message is settled, because the tool tip repeats it as the reason why Run is
    // disabled.
    m_run->setToolTip(ready ? QString() : m_message->text());
}

void ProgramEditor::Revalidate() {
    Validate();
}

// Gives the program only if the whole table passes; otherwise `error` gets the first problem as
// the sentence the dialog shows.
std::optional<Program> ProgramEditor::Edited(std::string& error) const {
    const Checked checked = Check();
    if (!checked.Problems.empty()) {
        error = Sentence(checked.Problems.front()).toStdString();
        return std::nullopt;
    }
    // No problems and still no program means that the table is empty.
    if (!checked.Read) {
        error = NoSteps;
        return std::nullopt;
    }
    // What passed is read back by the file's own reader, so the editor never
    // makes a program that a file could not hold.
    ProgramReading reading = ReadProgram(WriteProgram(*checked.Read), Name());
    error = reading.Error;
    return reading.Read;
}

void ProgramEditor::AddStep() {
    // After the current step, as a hold to fill in.
    const int row = m_table->currentRow() >= 0 ? m_table->currentRow() + 1 : m_table->rowCount();
    ProgramStep hold;
    hold.Kind = StepKind::Hold;
    hold.Minutes = 10.0;
    InsertRow(row, hold);
    // Moves to the new step's minutes, the value the operator most likely wants to change from the
    // 10 set above.
    m_table->setCurrentCell(row, Minutes);
    Validate();
}

void ProgramEditor::RemoveStep() {
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    {
        const QSignalBlocker blocker(m_table);
        m_table->removeRow(row);
    }
    // The step that moved up into the gap becomes current. After removing row 2 of three, min(2,
    // 1) picks row 1, the new last one; after removing the only row, -1 leaves no current cell.
    m_table->setCurrentCell(std::min(row, m_table->rowCount() - 1), Type);
    Validate();
}

// Exchanges the current row with the one `by` rows away. For the -1 and 1 that the buttons pass,
// that is the same as moving it; a larger distance would swap two steps and leave those between in
// place. At either edge of the table nothing happens.
void ProgramEditor::MoveStep(int by) {
    const int row = m_table->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_table->rowCount())
        return;
    {
        // The items go with their fields, put-away ones too; the kinds are
        // swapped without taking on or putting away anything.
        const QSignalBlocker blocker(m_table);
        for (int column = Target; column < Columns; ++column) {
            // Taking an item hands its ownership over and empties the cell. Both are taken before
            // either is set, because setItem deletes an item still in the cell.
            QTableWidgetItem* a = m_table->takeItem(row, column);
            QTableWidgetItem* b = m_table->takeItem(to, column);
            m_table->setItem(row, column, b);
            m_table->setItem(to, column, a);
        }
        QComboBox* kindA = KindBox(row);
        QComboBox* kindB = KindBox(to);
        // The lists stay in their cells and only their indexes are exchanged, as the table has no
        // way to hand a cell widget back. With their signals blocked KindChosen does not run, so
        // the "kind" properties have to be set by hand below.
        const QSignalBlocker blockA(kindA);
        const QSignalBlocker blockB(kindB);
        const int index = kindA->currentIndex();
        kindA->setCurrentIndex(kindB->currentIndex());
        kindB->setCurrentIndex(index);
        kindA->setProperty("kind", kindA->currentIndex());
        kindB->setProperty("kind", kindB->currentIndex());
    }
    // The moved step stays current, so pressing Up or Down again carries the same step further.
    m_table->setCurrentCell(to, m_table->currentColumn());
    Validate();
}

// A file that cannot be read leaves the table and the remembered path as they were.
bool ProgramEditor::LoadFrom(const QString& path) {
    const ProgramReading reading = LoadProgramFile(path);
    if (!reading.Read) {
        SetMessage(QString::fromStdString(reading.Error));
        return false;
    }
    m_path = path;
    // Validates as its last act, and so sets the message kind that is tested next.
    ShowProgram(*reading.Read);
    // A target beyond the module's limits stays the message.
    if (m_messageKind != MessageKind::Problem)
        SetMessage(QStringLiteral("Loaded %1").arg(path));
    return true;
}

// A failure has one of two causes. Without a program the steps are at fault and the message is a
// Problem; with one, the writing failed and it is a Note, which later validation keeps while the
// steps remain in order.
bool ProgramEditor::SaveTo(const QString& path) {
    std::string error;
    const std::optional<Program> program = Edited(error);
    if (program)
        error = SaveProgramFile(*program, path);
    if (!error.empty()) {
        SetMessage(QString::fromStdString(error),
                   program ? MessageKind::Note : MessageKind::Problem);
        return false;
    }
    // Set only after a successful save, so Name and the next save dialog do not point to a file
    // that was never written.
    m_path = path;
    SetMessage(QStringLiteral("Saved %1").arg(path));
    return true;
}

void ProgramEditor::Run() {
    // The module's limits may have become known since the last edit.
    Validate();
    std::string error;
    const std::optional<Program> program = Edited(error);
    // OnRun answers with an empty string when it takes the program, or with the reason why not.
    // With no OnRun set, a valid program simply closes the dialog.
    if (program && OnRun)
        error = OnRun(*program, Name());
    if (!error.empty()) {
        SetMessage(QString::fromStdString(error),
                   program ? MessageKind::Note : MessageKind::Problem);
        return;
    }
    accept();
}

QString ProgramEditor::Message() const {
    return m_message->text();
}

// The kind is kept beside the text because Validate and LoadFrom decide by it whether a message
// may be replaced.
void ProgramEditor::SetMessage(const QString& text, MessageKind kind) {
    m_messageKind = kind;
    m_message->setText(text);
    m_message->setStyleSheet(
        kind == MessageKind::Problem ? QStringLiteral("QLabel { color: #a00000; }") : QString());
}

// Used as the program's name in the reader's errors and for OnRun. It remains the path last loaded
// or saved, even when the table has been edited since.
std::string ProgramEditor::Name() const {
    return m_path.isEmpty() ? std::string("unsaved program") : m_path.toStdString();
}

} // namespace kelvora
