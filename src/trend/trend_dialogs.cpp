/*
 * Asks through Qt's ready-made file dialogs, which hold the caller until the operator answers and
 * give an empty string on cancel; the path chosen is returned as it is.
 */
#include "trend/trend_dialogs.h"

#include <QFileDialog>

namespace kelvora {

QString QtTrendDialogs::ChooseLog(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open a log"), folder,
                                        QStringLiteral("CSV logs (*.csv);;All files (*)"));
}

QString QtTrendDialogs::ChoosePng(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export the chart"), suggested,
                                        QStringLiteral("PNG pictures (*.png)"));
}

} // namespace kelvora
