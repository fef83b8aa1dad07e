#include "window/qt_message_boxes.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPushButton>

namespace kelvora {

Q_LOGGING_CATEGORY(BoxesLog, "kelvora.boxes", QtInfoMsg)

QtMessageBoxes::~QtMessageBoxes() {
    for (auto& [token, box] : m_posted)
        delete box.data();
}

void QtMessageBoxes::DismissAll() {
    m_dismissed = true;
    for (auto& [token, box] : m_posted)
        if (box)
            box->close();
    // Nested boxes close from the top; each close ends that box's own loop.
    for (int open = 0; open < 8; ++open) {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            break;
        box->close();
    }
}

std::unique_ptr<QMessageBox> QtMessageBoxes::MakeBox(BoxKind kind, const QString& text) {
    // No parent: the box is centred on the screen.
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(BoxCaption(kind));
    switch (kind) {
    case BoxKind::Error:
    case BoxKind::Exception:
        box->setIcon(QMessageBox::Critical);
        break;
    case BoxKind::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case BoxKind::Plain:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    qCDebug(BoxesLog).noquote() << box->windowTitle() + QStringLiteral(": ") + text;
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    return box;
}

void QtMessageBoxes::Show(BoxKind kind, const QString& text) {
    const std::unique_ptr<QMessageBox> box = MakeBox(kind, text);
    if (m_dismissed)
        return;
    // Application modal, and this waits until it is dismissed.
    box->exec();
}

BoxToken QtMessageBoxes::Post(BoxKind kind, const QString& text, bool blocksWindow) {
    std::unique_ptr<QMessageBox> box = MakeBox(kind, text);
    const BoxToken token = ++m_lastToken;
    if (m_dismissed)
        return token;
    // Forget boxes the user has closed.
    std::erase_if(m_posted, [](const auto& entry) { return entry.second.isNull(); });
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(blocksWindow ? Qt::ApplicationModal : Qt::NonModal);
    QMessageBox* shown = box.release();
    m_posted.emplace(token, shown);
    shown->show();
    return token;
}

void QtMessageBoxes::Withdraw(BoxToken token) {
    const auto it = m_posted.find(token);
    if (it == m_posted.end())
        return;
    if (it->second)
        it->second->close();
    m_posted.erase(it);
}

} // namespace kelvora
