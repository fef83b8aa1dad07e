/*
 * Shows the alarm settings in a form and hands the operator's edits on as a change holding only
 * the fields that were altered. m_shown keeps what the fields held when last filled from outside,
 * and Change compares the fields with it. Follow takes in settings changed elsewhere without
 * losing the edits. On OK, accept passes the change to m_submit, if set, and closes only when no
 * problem comes back. Fill, Settings and Overlay each walk the fields of AlarmSettings, so a new
 * field must be added to all three.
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
    auto* field = new QDoubleSpinBox;
    field->setObjectName(name);
    field->setDecimals(1);
    field->setSingleStep(0.5);
    // The range must be set before the value: a new QDoubleSpinBox stops at 99.99, so a limit of
    // 150 would be cut down.
    field->setRange(minimum, maximum);
    field->setSuffix(QStringLiteral(" \u00B0C"));
    field->setValue(value);
    return field;
}

QCheckBox* Switch(const QString& text, const QString& name, bool on) {
    auto* box = new QCheckBox(text);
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
    // toggled fires only on a change, so the starting state is set by hand. Later setChecked calls
    // from Fill go through the connection.
    value->setEnabled(on->isChecked());
    QObject::connect(on, &QCheckBox::toggled, value, &QWidget::setEnabled);
    return row;
}

template <typename T> void Take(const std::optional<T>& given, T& field) {
    if (given)
        field = *given;
}

// `settings` with the fields `change` gives, as given.
AlarmSettings Overlay(AlarmSettings settings, const AlarmSettingsChange& change) {
    for (std::size_t i = 0; i < settings.Channels.size(); ++i) {
        const AlarmSettingsChange::Channel& from = change.Channels[i];
        AlarmSettings::Channel& to = settings.Channels[i];
        Take(from.HighOn, to.HighOn);
        Take(from.High, to.High);
        Take(from.LowOn, to.LowOn);
        Take(from.Low, to.Low);
        Take(from.OpenOn, to.OpenOn);
    }
    Take(change.Hysteresis, settings.Hysteresis);
    Take(change.ReachedOn, settings.ReachedOn);
    Take(change.ReachedBand, settings.ReachedBand);
    // Whole and within int, since the edits come from a change between two AlarmSettings, whose
    // seconds are int.
    if (change.ReachedSeconds)
        settings.ReachedSeconds = static_cast<int>(*change.ReachedSeconds);
    Take(change.LinkLostOn, settings.LinkLostOn);
    Take(change.NotRespondingOn, settings.NotRespondingOn);
    return settings;
}

} // namespace

AlarmDialog::AlarmDialog(const AlarmSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AlarmDialog"));
    setWindowTitle(QStringLiteral("Alarms"));
    auto* layout = new QVBoxLayout(this);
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

    // Why the last OK was refused; hidden until one is.
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_problem->hide();
    layout->addWidget(m_problem);

    // Read back from the finished fields, not copied from `settings`: the fields round to one
    // decimal and keep to their range. With a stored 40.26 the field shows 40.3, and comparing
    // against 40.26 would report an edit nobody made. Settings reads every field, so this must
    // come after all of them exist.
    m_shown = Settings();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept is virtual, so OK lands in AlarmDialog::accept below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Fills the entry of m_channels for `channel`, 1 or 2, which Fill and Settings rely on. The object
// names carry the channel, as in channel1HighOn.
QWidget* AlarmDialog::ChannelGroup(int channel, const AlarmSettings::Channel& settings) {
    using namespace alarm_range;
    const QString prefix = QStringLiteral("channel%1").arg(channel);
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
    // A new QSpinBox stops at 99, so here too the range comes before the stored value.
    m_reachedSeconds->setRange(MinSeconds, MaxSeconds);
    m_reachedSeconds->setPrefix(QStringLiteral("for "));
    m_reachedSeconds->setSuffix(QStringLiteral(" s"));
    m_reachedSeconds->setValue(settings.ReachedSeconds);
    m_linkLostOn = Switch(QStringLiteral("Link to the module lost"), QStringLiteral("linkLostOn"),
                          settings.LinkLostOn);
    m_notRespondingOn = Switch(QStringLiteral("Module not responding"),
                               QStringLiteral("notRespondingOn"), settings.NotRespondingOn);

    // Band and seconds share one widget, so the single switch greys both through Row.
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

// Writes to greyed fields too, so a limit that is off keeps its threshold. A value outside a
// field's range is cut to that range by the spin box.
void AlarmDialog::Fill(const AlarmSettings& settings) {
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const ChannelFields& fields = m_channels[i];
        const AlarmSettings::Channel& channel = settings.Channels[i];
        fields.HighOn->setChecked(channel.HighOn);
        fields.High->setValue(channel.High);
        fields.LowOn->setChecked(channel.LowOn);
        fields.Low->setValue(channel.Low);
        fields.OpenOn->setChecked(channel.OpenOn);
    }
    m_hysteresis->setValue(settings.Hysteresis);
    m_reachedOn->setChecked(settings.ReachedOn);
    m_reachedBand->setValue(settings.ReachedBand);
    m_reachedSeconds->setValue(settings.ReachedSeconds);
    m_linkLostOn->setChecked(settings.LinkLostOn);
    m_notRespondingOn->setChecked(settings.NotRespondingOn);
}

// An edit set back to the shown value counts as none.
AlarmSettingsChange AlarmDialog::Change() const {
    return AlarmChangeBetween(m_shown, Settings());
}

void AlarmDialog::Follow(const AlarmSettings& settings) {
    // Taken before Fill overwrites the fields, or the edits would be lost. Say 40.0 and 5.0 are
    // shown, the operator has typed 45.0 as the high limit, and the low limit becomes 10.0
    // elsewhere: the edits hold only 45.0, Fill shows 40.0 and 10.0, and the last step gives 45.0
    // and 10.0.
    const AlarmSettingsChange edits = Change();
    Fill(settings);
    // The new baseline, without the edits, so that Change afterwards still reports 45.0 but not
    // 10.0.
    m_shown = Settings();
    // The operator's own values back on top, as they were typed: they are
    // checked when OK hands them on.
    Fill(Overlay(m_shown, edits));
}

void AlarmDialog::accept() {
    if (m_submit) {
        // An empty string means accepted. A refusal leaves the dialog open with the edits in
        // place.
        const std::string problem = m_submit(Change());
        if (!problem.empty()) {
            m_problem->setText(QString::fromStdString(problem));
            m_problem->show();
            return;
        }
    }
    QDialog::accept();
}

// Reads greyed fields as well, so a threshold edited and then switched off is still part of the
// change.
AlarmSettings AlarmDialog::Settings() const {
    AlarmSettings settings;
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const ChannelFields& fields = m_channels[i];
        AlarmSettings::Channel& channel = settings.Channels[i];
        channel.HighOn = fields.HighOn->isChecked();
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
