/*
 * Builds a dialog from a set of alarm settings and reads the edited values back out of its fields.
 * The constructor lays out one group per channel, one for the run and the shared hysteresis, and
 * the helpers set each field's range and starting value. The dialog keeps pointers to the fields,
 * and Settings collects a fresh AlarmSettings from them. Nothing is stored or applied here: OK and
 * Cancel only end the dialog with a result, and the caller decides what to do with the settings.
 */
#include "alarm_window/alarm_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kelvora {

namespace {

QDoubleSpinBox* DegreesField(const QString& name, double minimum, double maximum, double value) {
    // Created without a parent; the layout it is later added to gives it one, which then deletes
    // it.
    auto* field = new QDoubleSpinBox;
    field->setObjectName(name);
    // The spin box rounds its value to this precision, so a limit stored as 40.26 comes back from
    // the dialog as 40.3 even if nobody touches it.
    field->setDecimals(1);
    field->setSingleStep(0.5);
    // Has to come before the value, which is clamped to the range in force: under the default
    // range, which starts at 0, a limit of -20 would turn into 0.
    field->setRange(minimum, maximum);
    field->setSuffix(QStringLiteral(" \u00B0C"));
    field->setValue(value);
    return field;
}

QCheckBox* Switch(const QString& text, const QString& name, bool on) {
    auto* box = new QCheckBox(text);
    // The object name lets the field be found from outside the dialog, for example with findChild.
    box->setObjectName(name);
    box->setChecked(on);
    return box;
}

// A switch and the value it turns on, on one row; the value is greyed while off.
QWidget* Row(QCheckBox* on, QWidget* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(on);
    layout->addStretch();
    layout->addWidget(value);
    // Set by hand once, because toggled is sent only when the switch changes later.
    value->setEnabled(on->isChecked());
    // Disabling greys the value but does not reset it, so it is there again when the switch goes
    // back on.
    QObject::connect(on, &QCheckBox::toggled, value, &QWidget::setEnabled);
    return row;
}

} // namespace

AlarmDialog::AlarmDialog(const AlarmSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AlarmDialog"));
    setWindowTitle(QStringLiteral("Alarms"));
    auto* layout = new QVBoxLayout(this);
    // The groups fill in the field pointers that Settings reads, so each has to be built here.
    for (int channel = 1; channel <= 2; ++channel)
        layout->addWidget(
            ChannelGroup(channel, settings.Channels[static_cast<std::size_t>(channel - 1)]));
    layout->addWidget(RunGroup(settings));

    auto* form = new QFormLayout;
    m_hysteresis = DegreesField(QStringLiteral("hysteresis"), 0.0, alarm_range::MaxHysteresis,
                                settings.Hysteresis);
    m_hysteresis->setToolTip(
        QStringLiteral("How far a reading must come back before its alarm clears"));
    form->addRow(QStringLiteral("Clear after coming back by"), m_hysteresis);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Accepting needs no check of its own, as the spin boxes keep their values in range.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QWidget* AlarmDialog::ChannelGroup(int channel, const AlarmSettings::Channel& settings) {
    using namespace alarm_range;
    // Makes the object names unique between the channels, such as channel1HighOn and
    // channel2HighOn.
    const QString prefix = QStringLiteral("channel%1").arg(channel);
    // A reference into the member array, so the assignments below are what Settings later reads.
    // The widgets themselves belong to the dialog.
    ChannelFields& fields = m_channels[static_cast<std::size_t>(channel - 1)];
    fields.HighOn =
        Switch(QStringLiteral("Above"), prefix + QStringLiteral("HighOn"), settings.HighOn);
    fields.High =
        DegreesField(prefix + QStringLiteral("High"), MinCelsius, MaxCelsius, settings.High);
    fields.LowOn =
        Switch(QStringLiteral("Below"), prefix + QStringLiteral("LowOn"), settings.LowOn);
    fields.Low = DegreesField(prefix + QStringLiteral("Low"), MinCelsius, MaxCelsius, settings.Low);
    fields.OpenOn =
        Switch(QStringLiteral("Sensor open"), prefix + QStringLiteral("OpenOn"), settings.OpenOn);

    auto* group = new QGroupBox(QStringLiteral("Channel %1").arg(channel));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Row(fields.HighOn, fields.High));
    layout->addWidget(Row(fields.LowOn, fields.Low));
    // Added without Row, since this alarm has no value to grey.
    layout->addWidget(fields.OpenOn);
    return group;
}

QWidget* AlarmDialog::RunGroup(const AlarmSettings& settings) {
    using namespace alarm_range;
    m_reachedOn = Switch(QStringLiteral("Set point reached: channel 1 within \u00B1"),
                         QStringLiteral("reachedOn"), settings.ReachedOn);
    m_reachedBand =
        DegreesField(QStringLiteral("reachedBand"), MinBand, MaxBand, settings.ReachedBand);
    m_reachedSeconds = new QSpinBox;
    m_reachedSeconds->setObjectName(QStringLiteral("reachedSeconds"));
    // Set before the value for the same reason as in DegreesField: the default range ends at 99,
    // and 3600 seconds would be cut to that.
    m_reachedSeconds->setRange(MinSeconds, MaxSeconds);
    m_reachedSeconds->setPrefix(QStringLiteral("for "));
    m_reachedSeconds->setSuffix(QStringLiteral(" s"));
    m_reachedSeconds->setValue(settings.ReachedSeconds);
    m_linkLostOn = Switch(QStringLiteral("Link to the module lost"), QStringLiteral("linkLostOn"),
                          settings.LinkLostOn);
    m_notRespondingOn = Switch(QStringLiteral("Module not responding"),
                               QStringLiteral("notRespondingOn"), settings.NotRespondingOn);

    // Band and seconds share one parent widget, so the single switch in Row greys both: disabling
    // a widget disables its children.
    auto* reachedValues = new QWidget;
    auto* values = new QHBoxLayout(reachedValues);
    values->setContentsMargins(0, 0, 0, 0);
    values->addWidget(m_reachedBand);
    values->addWidget(m_reachedSeconds);

    auto* group = new QGroupBox(QStringLiteral("Run"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Row(m_reachedOn, reachedValues));
    layout->addWidget(m_linkLostOn);
    layout->addWidget(m_notRespondingOn);
    return group;
}

// Reads the fields as they stand, whether or not the dialog was accepted, so the caller looks at
// the result first.
AlarmSettings AlarmDialog::Settings() const {
    AlarmSettings settings;
    // Both arrays have the same order, with index 0 for channel 1.
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const ChannelFields& fields = m_channels[i];
        AlarmSettings::Channel& channel = settings.Channels[i];
        channel.HighOn = fields.HighOn->isChecked();
        // Read even while its switch is off, so a greyed limit is returned and not replaced by the
        // default.
        channel.High = fields.High->value();
        channel.LowOn = fields.LowOn->isChecked();
        channel.Low = fields.Low->value();
        channel.OpenOn = fields.OpenOn->isChecked();
    }
    settings.Hysteresis = m_hysteresis->value();
    settings.ReachedOn = m_reachedOn->isChecked();
    settings.ReachedBand = m_reachedBand->value();
    settings.ReachedSeconds = m_reachedSeconds->value();
    settings.LinkLostOn = m_linkLostOn->isChecked();
    settings.NotRespondingOn = m_notRespondingOn->isChecked();
    return settings;
}

} // namespace kelvora
