/*
 * Shows message boxes without waiting for them and reports back when the user closes one. Post
 * hands out a token and keeps a guarded pointer under it; the box deletes itself on closing, which
 * turns that pointer null, and the leftover entry goes at the next shown Post or at Withdraw.
 * After DismissAll no box is shown, but callbacks still come through the event loop.
 */
#include "window/qt_message_boxes.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>

namespace kelvora {

Q_LOGGING_CATEGORY(BoxesLog, "kelvora.boxes", QtInfoMsg)

QtMessageBoxes::~QtMessageBoxes() {
    for (auto& [token, box] : m_posted)
        delete box.data();
}

void QtMessageBoxes::DismissAll() {
    // Set before the closing, so that a box posted from a `dismissed` called below is not shown.
    m_dismissed = true;
    // A copy: closing a box forgets it.
    const auto posted = m_posted;
    for (const auto& [token, box] : posted)
        if (box)
            box->close();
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
    // Escape and the title bar's close button then count as OK.
    box->setEscapeButton(ok);
    return box;
}

BoxToken QtMessageBoxes::Post(BoxKind kind, const QString& text, bool blocksWindow,
                              std::function<void()> dismissed) {
    // Made even when it will not be shown, because MakeBox also logs the text.
    std::unique_ptr<QMessageBox> box = MakeBox(kind, text);
    // Tokens start at 1, so the 0 in m_withdrawing matches no box.
    const BoxToken token = ++m_lastToken;
    if (m_dismissed) {
        // Nobody is there to read it: it counts as dismissed at once.
        if (dismissed)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(dismissed));
        // This token is not in m_posted; withdrawing it does nothing.
        return token;
    }
    // Forget boxes the user has closed.
    std::erase_if(m_posted, [](const auto& entry) { return entry.second.isNull(); });
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(blocksWindow ? Qt::ApplicationModal : Qt::NonModal);
    // From here the box owns itself: WA_DeleteOnClose frees it.
    QMessageBox* shown = box.release();
    if (dismissed) {
        // Told once, when the user (not Withdraw) closes it.
        QObject::connect(shown, &QDialog::finished, shown,
                         [this, token, dismissed = std::move(dismissed)] {
                             if (m_withdrawing != token)
                                 dismissed();
                         });
    }
    m_posted.emplace(token, shown);
    shown->show();
    return token;
}

void QtMessageBoxes::Withdraw(BoxToken token) {
    const auto it = m_posted.find(token);
    if (it == m_posted.end())
        return;
    if (it->second) {
        // close() emits finished before it returns, so the handler set up in Post sees this token
        // and keeps quiet.
        m_withdrawing = token;
        it->second->close();
        m_withdrawing = 0;
    }
    m_posted.erase(it);
}

} // namespace kelvora
