/*
 * Connects the alarm settings keeper to the window's menu and to one dialog at a time. A change
 * confirmed with OK goes from the dialog to the keeper, and settings the keeper announces come
 * back through OnAlarmSettings to the open dialog. The constructor registers the beep and this
 * object; the destructor takes both out again.
 */
#include "app/alarm_control.h"

#include "alarm/alarm_engine.h"
#include "window/tform1.h"

#include <QAction>

namespace kelvora {

AlarmControl::AlarmControl(AlarmSettingsKeeper& keeper) : m_keeper(keeper) {
    m_keeper.Engine().AddNotifier(m_beep);
    m_keeper.AddListener(*this);
}

AlarmControl::~AlarmControl() {
    m_keeper.RemoveListener(*this);
    m_keeper.Engine().RemoveNotifier(m_beep);
}

void AlarmControl::AddMenuEntry(TForm1& window) {
    auto* entry = new QAction(QStringLiteral("Alarms\u2026"), &window);
    entry->setObjectName(QStringLiteral("AlarmsEntry"));
    entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(entry, &QAction::triggered, this, [this, &window] { OpenDialog(window); });
    window.AddMenuSeparator();
    window.AddMenuAction(entry);
}

void AlarmControl::OpenDialog(TForm1& window) {
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // Window-modal without a loop of its own: the run goes on while it is open.
    auto* dialog = new AlarmDialog(m_keeper.Settings(), &window);
    // Closing deletes the dialog, which empties the QPointer m_dialog, so the next OpenDialog
    // builds a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetSubmit(
        [this](const AlarmSettingsChange& change) { return m_keeper.Change(change).Problem; });
    m_dialog = dialog;
    dialog->open();
}

void AlarmControl::OnAlarmSettings(const AlarmSettings& settings) {
    if (m_dialog)
        m_dialog->Follow(settings);
}

} // namespace kelvora
