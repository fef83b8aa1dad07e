/*
 * Queues FormCreate with a zero-delay timer, so it runs inside exec, and calls FormClose after
 * exec returns.
 */
#include "app/run.h"

#include "window/tform1.h"

#include <QApplication>
#include <QTimer>

namespace kelvora {

void QueueStartUp(TForm1& form) {
    QTimer::singleShot(0, &form, [&form] { form.FormCreate(); });
}

int RunApplication(QApplication& app, TForm1& form) {
    QueueStartUp(form);
    const int code = app.exec();
    form.FormClose();
    return code;
}

} // namespace kelvora
