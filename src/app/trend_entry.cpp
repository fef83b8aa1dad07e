#include "app/trend_entry.h"

#include "trend/trend_window.h"
#include "window/tform1.h"

#include <QAction>

namespace kelvora {

TrendEntry::TrendEntry(TForm1& window, TrendHistory& history)
    : m_window(window), m_history(history) {
    auto* entry = new QAction(QStringLiteral("Trend"), &window);
    entry->setObjectName(QStringLiteral("TrendEntry"));
    entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QObject::connect(entry, &QAction::triggered, &window, [this] { Show(); });
    window.AddMenuAction(entry);
}

TrendEntry::~TrendEntry() = default;

void TrendEntry::Show() {
    if (!m_trend) {
        TrendWindow::Options options;
        options.Live = &m_history;
        // A window of its own; the main window only ends its life.
        m_trend = std::make_unique<TrendWindow>(options, &m_window);
    }
    m_trend->show();
    m_trend->raise();
    m_trend->activateWindow();
}

} // namespace kelvora
