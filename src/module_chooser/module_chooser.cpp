/*
 * Fills a dialog with a row for each module, preselects a free one and lets the operator accept a
 * row or cancel. The tree widget's selection is the only record of the choice: ChosenPort() reads
 * it, and the Open button is enabled from that. Rows in use carry no item flags, so they can be
 * neither selected nor accepted.
 */
#include "module_chooser/module_chooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvora {

namespace {

// The values index the header labels and each row's texts, so all three must keep one order;
// ColumnCount stays last to be the number of columns.
enum Column { PortColumn, ModelColumn, UseColumn, ColumnCount };

// Its rows as shown, for whoever follows the program through its log.
Q_LOGGING_CATEGORY(ChooserLog, "kelvora.chooser", QtInfoMsg)

} // namespace

ModuleChooser::ModuleChooser(std::vector<AttachedModule> modules, const QString& lastPort,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kelvora: choose a module"));
    auto* layout = new QVBoxLayout(this);
    auto* question =
        new QLabel(QStringLiteral("%1 modules are attached. Which one should this Kelvora run?")
                       .arg(modules.size()),
                   this);
    layout->addWidget(question);

    m_rows = new QTreeWidget(this);
    m_rows->setColumnCount(ColumnCount);
    m_rows->setHeaderLabels(
        {QStringLiteral("USB port"), QStringLiteral("Model"), QStringLiteral("Status")});
    m_rows->setRootIsDecorated(false);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setAllColumnsShowFocus(true);
    layout->addWidget(m_rows);

    // Free modules first; within each group the listing's port order stays.
    std::stable_partition(modules.begin(), modules.end(),
                          [](const AttachedModule& m) { return !m.InUse; });
    QTreeWidgetItem* preselected = nullptr;
    for (const AttachedModule& module : modules) {
        auto* row = new QTreeWidgetItem(m_rows, {module.Port, module.Model, ModuleUse(module)});
        row->setToolTip(PortColumn, module.Node);
        if (module.InUse) {
            // Its port is open in another Kelvora: this one could not open it.
            row->setFlags(Qt::NoItemFlags);
            row->setToolTip(UseColumn, module.RunName.isEmpty()
                                           ? QStringLiteral("kelvora-cli reaches the Kelvora on it")
                                           : QStringLiteral("kelvora-cli --name %1 reaches the "
                                                            "Kelvora on it")
                                                 .arg(module.RunName));
            continue;
        }
        // The first free row is taken, then replaced if the row of lastPort comes later: with 1-1
        // and 1-3 free and lastPort 1-3, the choice moves to 1-3. A last port that is in use never
        // gets here, so the first free row stands.
        if (preselected == nullptr || module.Port == lastPort)
            preselected = row;
    }
    for (int column = 0; column < ColumnCount; ++column)
        m_rows->resizeColumnToContents(column);

    m_buttons = new QDialogButtonBox(this);
    m_open = m_buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    m_buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_rows, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(m_rows, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) {
        // Activating a row closes the dialog as Open does, but only if the row can be selected.
        if ((row->flags() & Qt::ItemIsSelectable) != 0)
            accept();
    });
    if (preselected != nullptr) {
        m_rows->setCurrentItem(preselected);
        preselected->setSelected(true);
    }
    // With no free module nothing gets selected and no signal comes, so this call is what disables
    // Open.
    SelectionChanged();
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_rows->topLevelItem(i);
        // The four texts go in through one arg() call, so a "%1" inside a model's name is not
        // taken for a placeholder.
        qCDebug(ChooserLog).noquote()
            << QStringLiteral("chooser row %1: %2 | %3 | %4%5")
                   .arg(i + 1)
                   .arg(row->text(PortColumn), row->text(ModelColumn), row->text(UseColumn),
                        row == preselected ? QStringLiteral(" | selected") : QString());
    }
}

QString ModuleChooser::ChosenPort() const {
    // The port is read back from its cell, so that cell must hold the bare port.
    const QList<QTreeWidgetItem*> selected = m_rows->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(PortColumn);
}

void ModuleChooser::SelectionChanged() {
    m_open->setEnabled(!ChosenPort().isEmpty());
}

} // namespace kelvora
