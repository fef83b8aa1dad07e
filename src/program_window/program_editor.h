#pragma once

#include "program/program.h"
#include "program_window/step_fields.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kelvora {

// The set-point program editor: a table of steps (add, remove, move up and
// down), the end action, load and save as, and Run. Each step shows only the
// fields of its kind; the table is checked as the operator edits it, and a
// field that cannot be as it is turns red with the reason, which the message
// line repeats with its step; Run and Save stay off until every field is
// right. What passes is read back by the program file's own reader.
class ProgramEditor final : public QDialog {
public:
    explicit ProgramEditor(QWidget* parent = nullptr);

    // The table's columns: the kind of step, then one for each StepField.
    enum Column { Type, Target, Rate, Minutes, Channel, Band, Timeout, Columns };

    void ShowProgram(const Program& program);
    // The table as a program, or none with the first problem in `error`
    // ("Step 2, Minutes: enter how many minutes to hold").
    std::optional<Program> Edited(std::string& error) const;

    void AddStep();
    void RemoveStep();
    // Moves the current step up (-1) or down (+1).
    void MoveStep(int by);
    // Makes the step at `row` one of `kind`, as its list does: the fields of
    // the new kind keep what they hold or take a default, the others are put
    // away until the step is of their kind again.
    void SetStepKind(int row, StepKind kind);
    StepKind StepKindAt(int row) const;
    // Loads or saves a file; false with the reason in the message line.
    bool LoadFrom(const QString& path);
    bool SaveTo(const QString& path);
    // Checks the table again (the module's limits may have become known).
    void Revalidate();

    // The background of a field with a problem.
    static QColor ProblemColour() { return {255, 200, 200}; }

    QTableWidget* Table() const { return m_table; }
    QLineEdit* EndSetPoint() const { return m_endSetPoint; }
    QPushButton* RunButton() const { return m_run; }
    QPushButton* SaveButton() const { return m_save; }
    QString FilePath() const { return m_path; }
    QString Message() const;

    // Asked to run the edited program; returns why not, or nothing.
    std::function<std::string(const Program& program, const std::string& file)> OnRun;
    // The module's limits for set points, once known: a target or an end
    // beyond them is a problem at its field.
    std::function<SetPointRange()> ModuleLimits;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A field that cannot be as it is; Row -1 for the end's set point.
    struct Problem {
        int Row = -1;
        int Column = Type;
        QString Text;
    };
    struct Checked {
        std::optional<Program> Read;
        std::vector<Problem> Problems;
    };

    void InsertRow(int row, const ProgramStep& step);
    QComboBox* KindBox(int row) const;
    void KindChosen(QComboBox* box, int index);
    // What the steps above `row` leave the set point at, when they say.
    std::optional<double> TargetBefore(int row) const;
    Checked Check() const;
    void Validate();
    QString Sentence(const Problem& problem) const;
    // A note (loaded, saved, a refusal to run) stays until the next one; a
    // problem or a hint goes when it is put right.
    enum class MessageKind { Note, Hint, Problem };
    void SetMessage(const QString& text, MessageKind kind = MessageKind::Note);
    void Run();
    std::string Name() const;

    QTableWidget* m_table = nullptr;
    QComboBox* m_endAction = nullptr;
    QLineEdit* m_endSetPoint = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_save = nullptr;
    QString m_path;
    MessageKind m_messageKind = MessageKind::Note;
};

} // namespace kelvora
