#pragma once

#include "modules/attached_modules.h"

#include <QDialog>
#include <QString>

#include <vector>

class QDialogButtonBox;
class QPushButton;
class QTreeWidget;

namespace kelvora {

// Asks which module a Kelvora should run when several are attached: a row a
// module (port, model, free or in use by which run), the free ones first,
// each group in port order, and the port chosen last time selected (else the
// first free one). A module in use is shown greyed and cannot be chosen.
//
// Show it with open(), never exec(): nothing runs inside it. finished()
// tells how it ended, and ChosenPort() what was chosen.
class ModuleChooser final : public QDialog {
    Q_OBJECT
public:
    ModuleChooser(std::vector<AttachedModule> modules, const QString& lastPort,
                  QWidget* parent = nullptr);

    // The port of the selected row; empty when none is.
    QString ChosenPort() const;
    QTreeWidget* Rows() const { return m_rows; }
    QPushButton* OpenButton() const { return m_open; }

private:
    void SelectionChanged();

    QTreeWidget* m_rows = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_open = nullptr;
};

} // namespace kelvora
