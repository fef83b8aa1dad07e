#pragma once

#include <QString>

class QWidget;

namespace kelvora {

// The file dialogs the trend window asks; tests answer them without a dialog.
class TrendDialogs {
public:
    virtual ~TrendDialogs() = default;
    // A log to open, starting in `folder`; empty when the operator cancels.
    virtual QString ChooseLog(QWidget* parent, const QString& folder) = 0;
    // Where to save the chart as PNG, proposing `suggested`; empty when cancelled.
    virtual QString ChoosePng(QWidget* parent, const QString& suggested) = 0;
};

// The Qt file dialogs.
class QtTrendDialogs final : public TrendDialogs {
public:
    QString ChooseLog(QWidget* parent, const QString& folder) override;
    QString ChoosePng(QWidget* parent, const QString& suggested) override;
};

} // namespace kelvora
