#pragma once

#include "alarm/alarm_settings.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace kelvora {

// "Alarms": which alarms are on and their thresholds. It shows the settings
// it is given; Settings() reads back what the operator made of them. The
// fields take only values in the ranges the settings file accepts.
class AlarmDialog final : public QDialog {
    Q_OBJECT

public:
    explicit AlarmDialog(const AlarmSettings& settings, QWidget* parent = nullptr);

    AlarmSettings Settings() const;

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

    std::array<ChannelFields, 2> m_channels;
    QDoubleSpinBox* m_hysteresis = nullptr;
    QCheckBox* m_reachedOn = nullptr;
    QDoubleSpinBox* m_reachedBand = nullptr;
    QSpinBox* m_reachedSeconds = nullptr;
    QCheckBox* m_linkLostOn = nullptr;
    QCheckBox* m_notRespondingOn = nullptr;
};

} // namespace kelvora
