#pragma once

#include "program/program.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace kelvora {

// The set-point program editor: a table of steps (add, remove, move up and
// down), the end action, load and save as, and Run. What the table holds is
// checked by the same reader as a file, so it refuses the same faults with
// the same sentences; they show in the dialog's message line.
class ProgramEditor final : public QDialog {
public:
    explicit ProgramEditor(QWidget* parent = nullptr);

    // The table's columns.
    enum Column { Type, Target, Rate, Minutes, Channel, Band, Timeout, Columns };

    void ShowProgram(const Program& program);
    // The table as a program, or none with the reason in `error`.
    std::optional<Program> Edited(std::string& error) const;

    void AddStep();
    void RemoveStep();
    // Moves the current step up (-1) or down (+1).
    void MoveStep(int by);
    // Loads or saves a file; false with the reason in the message line.
    bool LoadFrom(const QString& path);
    bool SaveTo(const QString& path);

    QTableWidget* Table() const { return m_table; }
    QString FilePath() const { return m_path; }
    QString Message() const;

    // Asked to run the edited program; returns why not, or nothing.
    std::function<std::string(const Program& program, const std::string& file)> OnRun;

private:
    void InsertRow(int row, const ProgramStep& step);
    void SetMessage(const QString& text);
    void Run();
    std::string Name() const;

    QTableWidget* m_table = nullptr;
    QComboBox* m_endAction = nullptr;
    QLineEdit* m_endSetPoint = nullptr;
    QLabel* m_message = nullptr;
    QString m_path;
};

} // namespace kelvora
