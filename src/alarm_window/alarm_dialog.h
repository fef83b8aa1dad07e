#pragma once

#include "alarm/alarm_settings_change.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace kelvora {

// "Alarms": which alarms are on and their thresholds. It shows the settings
// it is given; Settings() reads back what the operator made of them, and
// Change() the fields the operator changed. The fields take only values in
// the ranges the settings file accepts.
class AlarmDialog final : public QDialog {
    Q_OBJECT

public:
    // Hands a change on and answers why it is refused; empty when it is taken.
    using Submit = std::function<std::string(const AlarmSettingsChange&)>;

    explicit AlarmDialog(const AlarmSettings& settings, QWidget* parent = nullptr);

    AlarmSettings Settings() const;
    AlarmSettingsChange Change() const;

    // OK hands the change to `submit`: the dialog closes when it is taken,
    // and shows the sentence and stays open when it is not. Without one, OK
    // closes.
    void SetSubmit(Submit submit) { m_submit = std::move(submit); }
    // The settings changed elsewhere while the dialog is open: each field the
    // operator has not changed shows them, the others keep the operator's.
    void Follow(const AlarmSettings& settings);

    void accept() override;

private:
    struct ChannelFields {
        QCheckBox* HighOn = nullptr;
        QDoubleSpinBox* High = nullptr;
        QCheckBox* LowOn = nullptr;
        QDoubleSpinBox* Low = nullptr;
        QCheckBox* OpenOn = nullptr;
    };
    QWidget* ChannelGroup(int channel, const AlarmSettings::Channel& settings);
    QWidget* RunGroup(const AlarmSettings& settings);
    void Fill(const AlarmSettings& settings);

    std::array<ChannelFields, 2> m_channels;
    QDoubleSpinBox* m_hysteresis = nullptr;
    QCheckBox* m_reachedOn = nullptr;
    QDoubleSpinBox* m_reachedBand = nullptr;
    QSpinBox* m_reachedSeconds = nullptr;
    QCheckBox* m_linkLostOn = nullptr;
    QCheckBox* m_notRespondingOn = nullptr;
    QLabel* m_problem = nullptr;
    // What the fields showed before the operator changed them.
    AlarmSettings m_shown;
    Submit m_submit;
};

} // namespace kelvora
