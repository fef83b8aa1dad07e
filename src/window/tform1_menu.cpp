// TForm1's context menu: the way to everything beyond the window's controls,
// so that the window itself keeps its layout.
#include "window/tform1.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

namespace kelvora {

void TForm1::BuildContextMenu() {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ContextMenu"));
    // The field keeps its edit entries and gets ours below them.
    Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Edit1, &QLineEdit::customContextMenuRequested, this,
            [this](const QPoint& position) { PopUpContextMenu(Edit1, position); });
    // Shift+F10 opens it from the keyboard, as the Menu key does.
    auto* keyboard = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(keyboard, &QShortcut::activated, this, [this] {
        QWidget* focused = focusWidget() != nullptr ? focusWidget() : this;
        PopUpContextMenu(focused, focused->rect().center());
    });
}

void TForm1::AddMenuAction(QAction* action) {
    m_menu->addAction(action);
    // Shortcuts act in the window whether or not the menu is open.
    addAction(action);
    connect(action, &QAction::changed, this, [this] { UpdateMenuHint(); });
    UpdateMenuHint();
}

void TForm1::UpdateMenuHint() {
    // The entries a newcomer looks for, each with its key, so that hovering
    // over a reading or the field tells what the right button offers.
    QStringList entries;
    bool others = false;
    for (const QAction* action : m_menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (action->shortcut().isEmpty()) {
            others = true;
            continue;
        }
        QString text = action->text();
        text.remove(QLatin1Char('&')).remove(QChar(0x2026));
        entries << QStringLiteral("%1 (%2)").arg(
            text, action->shortcut().toString(QKeySequence::NativeText));
    }
    if (entries.isEmpty())
        m_menuHint.clear();
    else
        m_menuHint = QStringLiteral("Right-click, the Menu key or Shift+F10 for the menu: ") +
                     entries.join(QStringLiteral(", ")) +
                     (others ? QStringLiteral(" and more.") : QStringLiteral("."));
    Edit1->setToolTip(m_menuHint.isEmpty()
                          ? QString()
                          : QStringLiteral("The set point in \u00B0C: Enter or Set sends it.\n") +
                                m_menuHint);
    ShowDisplayLooks();
}

void TForm1::AddMenuSeparator() {
    m_menu->addSeparator();
}

void TForm1::PopUpContextMenu(QWidget* widget, const QPoint& position) {
    const QPoint at = widget->mapToGlobal(position);
    if (widget != Edit1) {
        m_menu->popup(at);
        return;
    }
    QMenu* combined = Edit1->createStandardContextMenu();
    combined->setAttribute(Qt::WA_DeleteOnClose);
    combined->addSeparator();
    combined->addActions(m_menu->actions());
    combined->popup(at);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    PopUpContextMenu(this, event->pos());
    event->accept();
}

} // namespace kelvora
