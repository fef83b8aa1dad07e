#include "app/alarm_control.h"

#include "alarm/alarm_engine.h"
#include "alarm_window/alarm_dialog.h"
#include "app/settings.h"
#include "window/tform1.h"

#include <QAction>

namespace kelvora {

AlarmControl::AlarmControl(AlarmEngine& engine) : m_engine(engine) {
    m_engine.AddNotifier(m_beep);
}

AlarmControl::~AlarmControl() {
    m_engine.RemoveNotifier(m_beep);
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
    auto* dialog = new AlarmDialog(m_engine.Settings(), &window);
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const AlarmSettings settings = dialog->Settings();
        SaveAlarmSettings(*OpenSettings(), settings);
        m_engine.Configure(settings);
    });
    dialog->open();
}

} // namespace kelvora
