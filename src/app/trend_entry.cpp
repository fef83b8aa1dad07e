/*
 * Puts an action in the main window's menu that makes the trend window on first use and shows that
 * same one from then on. The maker passed in does the making; the default one gets a factory from
 * a loaded part.
 */
#include "app/trend_entry.h"

#include "parts/part_library.h"
#include "parts/trend_part.h"
#include "window/message_boxes.h"
#include "window/tform1.h"

#include <QAction>

namespace kelvora {

TrendEntry::Maker TrendEntry::LoadedPart() {
    return [](TrendHistory& history, QWidget& parent,
              QString& error) -> std::unique_ptr<TrendPart> {
        auto* make = LoadPartFactory<MakeTrendPart>(
            QStringLiteral("trend"), QString::fromLatin1(TrendPartFile), TrendPartFactory, error);
        if (make == nullptr)
            return nullptr;
        return std::unique_ptr<TrendPart>(make(history, parent));
    };
}

TrendEntry::TrendEntry(TForm1& window, TrendHistory& history, MessageBoxes& boxes, Maker make)
    : m_window(window), m_history(history), m_boxes(boxes), m_make(std::move(make)) {
    auto* entry = new QAction(QStringLiteral("Trend"), &window);
    entry->setObjectName(QStringLiteral("TrendEntry"));
    entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QObject::connect(entry, &QAction::triggered, &window, [this] { Show(); });
    window.AddMenuAction(entry);
}

TrendEntry::~TrendEntry() = default;

QWidget* TrendEntry::Window() const {
    return m_trend ? &m_trend->Window() : nullptr;
}

// Points that arrive before the window is made are dropped, not kept for later.
void TrendEntry::SetPlannedCurve(const std::vector<std::pair<std::int64_t, double>>& points) {
    if (m_trend)
        m_trend->SetPlannedCurve(points);
}

void TrendEntry::Show() {
    if (!m_trend) {
        QString error;
        m_trend = m_make(m_history, m_window, error);
        // m_trend stays null after a failure, so the next Show() runs the maker again.
        if (!m_trend) {
            m_boxes.Post(BoxKind::Error, error, false);
            return;
        }
    }
    QWidget& trend = m_trend->Window();
    trend.show();
    // show() does nothing for a window already visible behind others; raising and activating bring
    // it forward.
    trend.raise();
    trend.activateWindow();
}

} // namespace kelvora
