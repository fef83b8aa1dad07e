/*
 * Turns what a run reports (readings, link states, set points sent) into alarms that start once
 * and end once. The On methods pick the condition and hand it to Raise or Clear, the two places
 * where a slot's state changes; each acts just on a real change and passes it to Tell. Tell gives
 * the run the new list of active alarms, announces the sentence and then calls the notifiers. A
 * channel alarm needs the reading and its own previous state, while the set point alarm also
 * carries m_setPoint and m_inBandSince from one reading to the next.
 */
#include "alarm/alarm_engine.h"

#include "alarm/alarm_conditions.h"
#include "alarm/alarm_texts.h"
#include "run/module_run.h"

#include <algorithm>

namespace kelvora {

namespace {

// Gives slots 6-8 their ids in the constructor. Without it they would keep the default id, High,
// and Configure would look at the wrong switch for them.
const AlarmId RunAlarms[] = {
    {AlarmKind::SetPointReached, 0},
    {AlarmKind::LinkLost, 0},
    {AlarmKind::NotResponding, 0},
};

// The channel whose reading an alarm marks; the run's alarms mark none.
int ChannelOf(const AlarmId& id) {
    switch (id.Kind) {
    case AlarmKind::High:
    case AlarmKind::Low:
    case AlarmKind::SensorOpen:
        return id.Channel;
    case AlarmKind::SetPointReached:
    case AlarmKind::LinkLost:
    case AlarmKind::NotResponding:
        break;
    }
    return 0;
}

} // namespace

// Callers may call this at each reading: an alarm already active, or turned off in the settings,
// stops here before its sentence is made. The judging methods rely on this for the limit and
// sensor switches, which they don't look at themselves.
template <typename MakeText> void AlarmEngine::Raise(const AlarmId& id, MakeText&& makeText) {
    Slot& slot = At(id);
    if (slot.Active || !Enabled(id))
        return;
    slot.Active = true;
    slot.RaisedText = makeText();
    Tell({id, true, slot.RaisedText});
}

// Doesn't ask Enabled, because Configure uses it for alarms that the new settings have just turned
// off. The slot is emptied before makeText runs, so makeText can't use the sentence that raised
// the alarm.
template <typename MakeText> void AlarmEngine::Clear(const AlarmId& id, MakeText&& makeText) {
    Slot& slot = At(id);
    if (!slot.Active)
        return;
    slot.Active = false;
    slot.RaisedText.clear();
    Tell({id, false, makeText()});
}

AlarmEngine::AlarmEngine(ModuleRun& run, AlarmSettings settings)
    : m_run(run), m_settings(settings) {
    for (int channel = 1; channel <= 2; ++channel)
        for (AlarmKind kind : {AlarmKind::High, AlarmKind::Low, AlarmKind::SensorOpen})
            At({kind, channel}).Id = {kind, channel};
    for (const AlarmId& id : RunAlarms)
        At(id).Id = id;
    // Comes last, so that any call from the run finds the slots with their ids.
    m_subscription.emplace(m_run, *this);
}

// m_subscription is the last member declared, so it is destroyed first, while the slots and
// notifiers still exist.
AlarmEngine::~AlarmEngine() = default;

void AlarmEngine::AddNotifier(AlarmNotifier& notifier) {
    m_notifiers.push_back(&notifier);
}

// Takes out each entry for this notifier, even if it was added twice.
void AlarmEngine::RemoveNotifier(AlarmNotifier& notifier) {
    std::erase(m_notifiers, &notifier);
}

std::size_t AlarmEngine::IndexOf(const AlarmId& id) {
    // Channel alarms in slots 0-5 (three per channel), the run's in 6-8.
    switch (id.Kind) {
    case AlarmKind::High:
    case AlarmKind::Low:
    case AlarmKind::SensorOpen:
        // Rests on High, Low and SensorOpen being 0, 1 and 2 in AlarmKind: Low on channel 2 gives
        // 1 * 3 + 1 = 4. Reordering the enum would move the slots.
        return static_cast<std::size_t>((id.Channel == 2 ? 1 : 0) * 3 + static_cast<int>(id.Kind));
    case AlarmKind::SetPointReached:
        return 6;
    case AlarmKind::LinkLost:
        return 7;
    case AlarmKind::NotResponding:
        return 8;
    }
    return 0;
}

bool AlarmEngine::Enabled(const AlarmId& id) const {
    // The run's alarms have channel 0 and land on the first entry, which keeps the index in range;
    // their cases don't use it.
    const auto& channel = m_settings.Channels[id.Channel == 2 ? 1 : 0];
    switch (id.Kind) {
    case AlarmKind::High:
        return channel.HighOn;
    case AlarmKind::Low:
        return channel.LowOn;
    case AlarmKind::SensorOpen:
        return channel.OpenOn;
    case AlarmKind::SetPointReached:
        return m_settings.ReachedOn;
    case AlarmKind::LinkLost:
        return m_settings.LinkLostOn;
    case AlarmKind::NotResponding:
        return m_settings.NotRespondingOn;
    }
    return false;
}

void AlarmEngine::Configure(const AlarmSettings& settings) {
    // Stored before the loop, since Enabled reads m_settings.
    m_settings = settings;
    for (Slot& slot : m_slots)
        if (slot.Active && !Enabled(slot.Id))
            Clear(slot.Id, [&] { return TurnedOffText(slot.Id); });
    // JudgeReached returns early while this alarm is off, so an old start time would otherwise
    // count the time spent off once it is on again.
    if (!m_settings.ReachedOn)
        m_inBandSince.reset();
}

std::vector<AlarmChange> AlarmEngine::Active() const {
    std::vector<AlarmChange> active;
    for (const Slot& slot : m_slots)
        if (slot.Active)
            active.push_back({slot.Id, true, slot.RaisedText});
    return active;
}

std::vector<std::string> AlarmEngine::ActiveTokens() const {
    std::vector<std::string> tokens;
    for (const Slot& slot : m_slots)
        if (slot.Active)
            tokens.push_back(AlarmToken(slot.Id));
    return tokens;
}

void AlarmEngine::Tell(const AlarmChange& change) {
    // The state is settled before anyone hears of it, so an observer that
    // reads the active alarms on the announcement sees this change.
    std::vector<ActiveAlarm> active;
    for (const Slot& slot : m_slots)
        if (slot.Active)
            active.push_back(
                {AlarmToken(slot.Id), slot.RaisedText, ChannelOf(slot.Id), AlarmName(slot.Id)});
    // The whole list goes out each time, so a cleared alarm ends by being absent from it.
    m_run.SetActiveAlarms(active);
    m_run.Announce(RunEvent{RunEventSource::Alarm, change.Text});
    // A copy, so that a notifier that adds or removes one from within Notify doesn't change the
    // list being walked.
    const std::vector<AlarmNotifier*> notifiers = m_notifiers;
    for (AlarmNotifier* notifier : notifiers)
        notifier->Notify(change);
}

void AlarmEngine::OnLinkLost(std::int64_t) {
    const AlarmId lost{AlarmKind::LinkLost, 0};
    Raise(lost, [&] { return RaisedText(lost); });
}

void AlarmEngine::OnLinkBack(std::int64_t) {
    const AlarmId lost{AlarmKind::LinkLost, 0};
    Clear(lost, [&] { return ClearedText(lost); });
}

void AlarmEngine::OnLinkState(LinkState state) {
    // The run's end leaves the alarms as they stand: nothing is judged after it.
    if (state == LinkState::Closed)
        return;
    const AlarmId silent{AlarmKind::NotResponding, 0};
    // A state that is neither of these two leaves the alarm as it stands.
    if (state == LinkState::NotResponding)
        Raise(silent, [&] { return RaisedText(silent); });
    else if (state == LinkState::Running)
        Clear(silent, [&] { return ClearedText(silent); });
    // No readings meanwhile: the time at the set point starts again.
    if (state != LinkState::Running)
        m_inBandSince.reset();
}

void AlarmEngine::OnReading(const Reading& reading) {
    // JudgeChannel uses the channel minus one as an index, so other channel numbers must stop
    // here.
    if (!reading.Fresh || (reading.Channel != 1 && reading.Channel != 2))
        return;
    JudgeChannel(reading);
    if (reading.Channel == 1)
        JudgeReached(reading);
}

void AlarmEngine::JudgeChannel(const Reading& reading) {
    const AlarmSettings::Channel& limits =
        m_settings.Channels[static_cast<std::size_t>(reading.Channel - 1)];
    const AlarmId open{AlarmKind::SensorOpen, reading.Channel};
    if (reading.SensorOpen) {
        // An open sensor says nothing of the temperature: the limits keep
        // their state until it reads again.
        Raise(open, [&] { return RaisedText(open); });
        return;
    }
    Clear(open, [&] { return ClearedText(open); });

    const double celsius = reading.Celsius;
    const double hysteresis = m_settings.Hysteresis;
    const AlarmId high{AlarmKind::High, reading.Channel};
    // The alarm's present state decides which threshold counts. With a limit of 100 and a
    // hysteresis of 0.5, a reading of 99.8 keeps an active alarm but doesn't start one.
    if (AboveHigh(At(high).Active, celsius, limits.High, hysteresis))
        Raise(high, [&] { return RaisedText(high, celsius, limits.High); });
    else
        Clear(high, [&] { return ClearedText(high, celsius, limits.High); });
    const AlarmId low{AlarmKind::Low, reading.Channel};
    if (BelowLow(At(low).Active, celsius, limits.Low, hysteresis))
        Raise(low, [&] { return RaisedText(low, celsius, limits.Low); });
    else
        Clear(low, [&] { return ClearedText(low, celsius, limits.Low); });
}

void AlarmEngine::JudgeReached(const Reading& reading) {
    const AlarmId reached{AlarmKind::SetPointReached, 0};
    if (!m_settings.ReachedOn || !m_setPoint)
        return;
    // Without a temperature the wait starts again, while an alarm already active is left alone.
    if (reading.SensorOpen) {
        m_inBandSince.reset();
        return;
    }
    const bool active = At(reached).Active;
    // With a set point of 50, a band of 0.5 and a hysteresis of 0.2, the wait needs 49.5 to 50.5,
    // and an active alarm holds from 49.3 to 50.7. A reading of 49.4 during the wait therefore
    // restarts it.
    const bool at = AtSetPoint(active, reading.Celsius, *m_setPoint, m_settings.ReachedBand,
                               m_settings.Hysteresis);
    if (active) {
        if (!at)
            Clear(reached, [&] { return ClearedText(reached, reading.Celsius, *m_setPoint); });
        return;
    }
    if (!at) {
        m_inBandSince.reset();
        return;
    }
    // A start at 4294967000 and a tick count now of 704 give a difference of 1000, although the
    // count has wrapped between them.
    const std::uint32_t now = m_run.Ticks().GetTickCount();
    if (!m_inBandSince)
        m_inBandSince = now;
    // Unsigned difference: right across the tick count's wrap.
    const std::uint32_t held = now - *m_inBandSince;
    // Checked only when a reading comes: with 60 seconds asked and a reading every 7 seconds, the
    // alarm is raised at 63. The product fits 32 bits up to 4294967 seconds.
    if (held >= static_cast<std::uint32_t>(m_settings.ReachedSeconds) * 1000u)
        Raise(reached, [&] {
            return RaisedText(reached, reading.Celsius, *m_setPoint, m_settings.ReachedBand,
                              m_settings.ReachedSeconds);
        });
}

void AlarmEngine::OnSetPointSent(const SetPoint& point) {
    // Sending the same set point again neither clears the alarm nor restarts the wait.
    if (m_setPoint && *m_setPoint == point.Celsius())
        return;
    // A new set point: reaching it starts from nothing.
    const AlarmId reached{AlarmKind::SetPointReached, 0};
    // Runs before m_setPoint is replaced, because the sentence is made from the old value. With no
    // earlier set point the alarm can't be active, as JudgeReached returns without one.
    if (m_setPoint)
        Clear(reached, [&] { return SetPointChangedText(*m_setPoint); });
    m_setPoint = point.Celsius();
    m_inBandSince.reset();
}

} // namespace kelvora
