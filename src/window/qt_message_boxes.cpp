#include "window/qt_message_boxes.h"

#include "controller/product.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

namespace kelvora {

Q_LOGGING_CATEGORY(BoxesLog, "kelvora.boxes", QtInfoMsg)

void QtMessageBoxes::DismissAll() {
    m_dismissed = true;
    // Nested boxes close from the top; each close ends that box's own loop.
    for (int open = 0; open < 8; ++open) {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            break;
        box->close();
    }
}

void QtMessageBoxes::Show(BoxKind kind, const QString& text) {
    // No parent: the box is centred on the screen, and it is application modal.
    QMessageBox box;
    switch (kind) {
    case BoxKind::Error:
        box.setWindowTitle(QStringLiteral("Error"));
        box.setIcon(QMessageBox::Critical);
        break;
    case BoxKind::Information:
        box.setWindowTitle(QStringLiteral("Information"));
        box.setIcon(QMessageBox::Information);
        break;
    case BoxKind::Plain:
        box.setWindowTitle(QString::fromLatin1(ApplicationTitle));
        box.setIcon(QMessageBox::NoIcon);
        break;
    case BoxKind::Exception:
        box.setWindowTitle(QString::fromLatin1(ApplicationTitle));
        box.setIcon(QMessageBox::Critical);
        break;
    }
    qCDebug(BoxesLog).noquote() << box.windowTitle() + QStringLiteral(": ") + text;
    if (m_dismissed)
        return;
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace kelvora
