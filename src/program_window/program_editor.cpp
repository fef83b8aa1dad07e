/*
 * Lets the operator edit a set-point program as a table, one row for each step, with an end action
 * below it. ShowProgram fills the widgets from a program, and Edited turns them back into the JSON
 * of a program file and has ReadProgram judge it, so the table itself knows few rules. Saving and
 * running both go through Edited first. The path of the last successful load or save is shared
 * state: it names the program in messages and to OnRun, and is where the save dialog starts.
 * Failures appear in the message label and leave the dialog open.
 */
#include "program_window/program_editor.h"

#include "program/program_file.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvora {

namespace {

// Each numeric column's key in the file.
const char* const Keys[ProgramEditor::Columns] = {"type",    "to",   "rate",           "minutes",
                                                  "channel", "band", "timeout_minutes"};

// The C locale writes a decimal point on any desktop, which is what Edited reads back. Twelve
// digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
QString Number(double value) {
    return QLocale::c().toString(value, 'g', 12);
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
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* steps = new QHBoxLayout;
    // Each call appends to the `steps` row, so the order of the calls is the order on screen, and
    // the stretch between them pushes Load and Save as to the right.
    auto button = [&](const QString& text, const char* name, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field
        // could then press one of these.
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
        // The path is empty when the file dialog was cancelled; the table then stays as it is.
        if (!path.isEmpty())
            LoadFrom(path);
    });
    button(QStringLiteral("Save as…"), "SaveAs", [this] {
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
    // The combo box already stands at index 0 before the signal is connected, so the matching
    // disabled state has to be set by hand.
    m_endSetPoint->setEnabled(false);
    connect(m_endAction, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_endSetPoint->setEnabled(index == 1); });
    end->addWidget(m_endAction);
    end->addWidget(m_endSetPoint);
    end->addStretch();

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* run = buttons->addButton(QStringLiteral("Run"), QDialogButtonBox::AcceptRole);
    run->setObjectName(QStringLiteral("Run"));
    buttons->addButton(QDialogButtonBox::Close);
    // Accepting goes through Run instead of straight to accept, so that a refused program keeps
    // the dialog open with its message.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Run(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(steps);
    layout->addLayout(end);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    resize(720, 360);
}

void ProgramEditor::InsertRow(int row, const ProgramStep& step) {
    m_table->insertRow(row);
    auto* type = new QComboBox(m_table);
    type->addItems({QStringLiteral("ramp"), QStringLiteral("hold"), QStringLiteral("wait")});
    // Both kinds of ramp show as "ramp"; what tells them apart in the table is whether Rate or
    // Minutes is filled.
    type->setCurrentIndex(step.Kind == StepKind::Hold ? 1 : step.Kind == StepKind::Wait ? 2 : 0);
    m_table->setCellWidget(row, Type, type);
    QString cells[Columns];
    switch (step.Kind) {
    case StepKind::RampAtRate:
        cells[Target] = Number(step.Target);
        cells[Rate] = Number(step.RatePerMinute);
        break;
    case StepKind::RampOver:
        cells[Target] = Number(step.Target);
        cells[Minutes] = Number(step.Minutes);
        break;
    case StepKind::Hold:
        cells[Minutes] = Number(step.Minutes);
        break;
    case StepKind::Wait:
        cells[Channel] = QString::number(step.Channel);
        cells[Band] = Number(step.Band);
        // No time-out is shown as a blank cell, which Edited then leaves out of the step.
        if (step.TimeoutMinutes > 0)
            cells[Timeout] = Number(step.TimeoutMinutes);
        break;
    }
    // Blank cells get an item too. The loop starts after Type, which holds a widget instead, and
    // relies on Target being the column next to it.
    for (int column = Target; column < Columns; ++column)
        m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

void ProgramEditor::ShowProgram(const Program& program) {
    m_table->setRowCount(0);
    for (const ProgramStep& step : program.Steps)
        InsertRow(m_table->rowCount(), step);
    // Changing the index also fires the handler that enables or disables the set point field, so
    // only the text is left to set.
    m_endAction->setCurrentIndex(program.End == EndAction::GoTo ? 1 : 0);
    m_endSetPoint->setText(program.End == EndAction::GoTo ? Number(program.EndSetPoint)
                                                          : QString());
}

std::optional<Program> ProgramEditor::Edited(std::string& error) const {
    // The table as the file would have it, read by the file's reader.
    QJsonArray steps;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QJsonObject step;
        // The cast relies on InsertRow having put a combo box in this column of every row.
        step.insert(QStringLiteral("type"),
                    static_cast<QComboBox*>(m_table->cellWidget(row, Type))->currentText());
        for (int column = Target; column < Columns; ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            const QString text = item != nullptr ? item->text().trimmed() : QString();
            // A blank cell leaves its key out instead of writing 0, so a hold of 10 minutes
            // becomes type "hold" and minutes 10. Cells left filled after a change of type are
            // still written, and it is up to ReadProgram what they mean.
            if (text.isEmpty())
                continue;
            bool number = false;
            const double value = QLocale::c().toDouble(text, &number);
            if (!number) {
                // Rows count from 0 but the message counts from 1, and the quoted text is cut to
                // 40 characters to keep it short.
                error = Name() + ": step " + std::to_string(row + 1) + ": '" +
                        text.left(40).toStdString() + "' in " +
                        m_table->horizontalHeaderItem(column)->text().toStdString() +
                        " is not a number";
                return std::nullopt;
            }
            step.insert(QLatin1String(Keys[column]), value);
        }
        steps.append(step);
    }
    QJsonObject end;
    if (m_endAction->currentIndex() == 1) {
        end.insert(QStringLiteral("action"), QStringLiteral("set"));
        bool number = false;
        // Unlike a blank cell in the table, a blank field here is an error, since going to a set
        // point needs one.
        const double value = QLocale::c().toDouble(m_endSetPoint->text().trimmed(), &number);
        if (!number) {
            error = Name() + ": end: the set point is not a number";
            return std::nullopt;
        }
        end.insert(QStringLiteral("to"), value);
    } else {
        end.insert(QStringLiteral("action"), QStringLiteral("keep"));
    }
    QJsonObject root;
    root.insert(QStringLiteral("steps"), steps);
    root.insert(QStringLiteral("end"), end);
    ProgramReading reading = ReadProgram(QJsonDocument(root).toJson(), Name());
    // This is copied on success too. SaveTo and Run take any non-empty error as failure, so they
    // depend on ReadProgram leaving it empty when it gives a program.
    error = reading.Error;
    return reading.Read;
}

void ProgramEditor::AddStep() {
    // After the current step, as a hold to fill in.
    const int row = m_table->currentRow() >= 0 ? m_table->currentRow() + 1 : m_table->rowCount();
    // InsertRow shows only the minutes of a hold, so the zeros never reach the table.
    InsertRow(row, ProgramStep{StepKind::Hold, 0, 0, 10.0});
    // This also makes the new row current, so pressing Add again puts the next step after it.
    m_table->setCurrentCell(row, Minutes);
}

void ProgramEditor::RemoveStep() {
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_table->removeRow(row);
    // The row that moved up into the gap becomes current, or the new last one: removing row 2 of
    // rows 0 to 2 selects row 1. Removing the only row gives -1, which leaves nothing current.
    m_table->setCurrentCell(std::min(row, m_table->rowCount() - 1), Type);
}

void ProgramEditor::MoveStep(int by) {
    const int row = m_table->currentRow();
    const int to = row + by;
    // The test of `row` is needed besides that of `to`: with nothing current, row is -1 and Down
    // would give a valid-looking 0.
    if (row < 0 || to < 0 || to >= m_table->rowCount())
        return;
    for (int column = Target; column < Columns; ++column) {
        // Both items are taken out before either is put back, because setItem deletes an item
        // still in the cell it fills.
        QTableWidgetItem* a = m_table->takeItem(row, column);
        QTableWidgetItem* b = m_table->takeItem(to, column);
        m_table->setItem(row, column, b);
        m_table->setItem(to, column, a);
    }
    auto* typeA = static_cast<QComboBox*>(m_table->cellWidget(row, Type));
    auto* typeB = static_cast<QComboBox*>(m_table->cellWidget(to, Type));
    // The table deletes a cell widget when it is replaced, so the two combo boxes stay in place
    // and swap their choices instead.
    const int index = typeA->currentIndex();
    typeA->setCurrentIndex(typeB->currentIndex());
    typeB->setCurrentIndex(index);
    // The selection follows the moved step, so repeated presses of Up or Down carry the same step
    // along.
    m_table->setCurrentCell(to, m_table->currentColumn());
}

bool ProgramEditor::LoadFrom(const QString& path) {
    const ProgramReading reading = LoadProgramFile(path);
    if (!reading.Read) {
        SetMessage(QString::fromStdString(reading.Error));
        return false;
    }
    // Set only once the file has been read, so a failed load keeps the earlier path and table
    // together.
    m_path = path;
    ShowProgram(*reading.Read);
    SetMessage(QStringLiteral("Loaded %1").arg(path));
    return true;
}

bool ProgramEditor::SaveTo(const QString& path) {
    std::string error;
    const std::optional<Program> program = Edited(error);
    if (program)
        error = SaveProgramFile(*program, path);
    // One test serves both failures: a table Edited refuses, where nothing is written, and a file
    // that couldn't be saved.
    if (!error.empty()) {
        SetMessage(QString::fromStdString(error));
        return false;
    }
    m_path = path;
    SetMessage(QStringLiteral("Saved %1").arg(path));
    return true;
}

void ProgramEditor::Run() {
    std::string error;
    const std::optional<Program> program = Edited(error);
    // OnRun returns an empty string when it takes the program on, else the reason shown to the
    // operator. With no OnRun set, a valid program just closes the dialog.
    if (program && OnRun)
        error = OnRun(*program, Name());
    if (!error.empty()) {
        SetMessage(QString::fromStdString(error));
        return;
    }
    accept();
}

QString ProgramEditor::Message() const {
    return m_message->text();
}

void ProgramEditor::SetMessage(const QString& text) {
    m_message->setText(text);
}

std::string ProgramEditor::Name() const {
    return m_path.isEmpty() ? std::string("unsaved program") : m_path.toStdString();
}

} // namespace kelvora
