#pragma once

#include "alarm/active_alarm.h"
#include "alarm/alarm_notifier.h"
#include "alarm/alarm_settings.h"
#include "run/run_observer.h"
#include "run/subscription.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvora {

// Watches a run for the alarms turned on in its settings. Each alarm is
// raised once when its condition starts and cleared once when it ends; both
// are announced through the run (so the log and every observer hear of them)
// and told to the notifiers. Readings are judged as they arrive; only fresh
// ones count (a display that fell back on its last text measured nothing).
// The set point is reached when channel 1 has stayed within the band of the
// set point last sent for the time asked, timed on the run's tick source and
// judged at each reading.
class AlarmEngine final : public RunObserver {
public:
    // Subscribes to `run`, which must outlive the engine; the set point
    // reached is timed on the run's tick count.
    explicit AlarmEngine(ModuleRun& run, AlarmSettings settings = {});
    ~AlarmEngine() override;
    AlarmEngine(const AlarmEngine&) = delete;
    AlarmEngine& operator=(const AlarmEngine&) = delete;

    // Notifiers are told in the order added; each must outlive the engine or
    // be removed.
    void AddNotifier(AlarmNotifier& notifier);
    void RemoveNotifier(AlarmNotifier& notifier);

    // New settings take effect at once: an active alarm that was turned off
    // clears; the others are judged again at the next reading.
    void Configure(const AlarmSettings& settings);
    const AlarmSettings& Settings() const { return m_settings; }

    // The alarms active now, each with the sentence that raised it, in a
    // fixed order (channel alarms first).
    std::vector<AlarmChange> Active() const;
    // Their tokens (HIGH1, LINK_LOST), in the same order.
    std::vector<std::string> ActiveTokens() const;

    void OnLinkState(LinkState state) override;
    void OnLinkLost(std::int64_t utcMs) override;
    void OnLinkBack(std::int64_t utcMs) override;
    void OnReading(const Reading& reading) override;
    void OnSetPointSent(const SetPoint& point) override;

private:
    struct Slot {
        AlarmId Id;
        bool Active = false;
        std::string RaisedText;
    };
    static constexpr std::size_t SlotCount = 9;

    static std::size_t IndexOf(const AlarmId& id);
    Slot& At(const AlarmId& id) { return m_slots[IndexOf(id)]; }
    bool Enabled(const AlarmId& id) const;
    // Each takes what makes the sentence, called only when the alarm
    // changes: most readings change nothing, and a sentence costs more than
    // the judgement.
    template <typename MakeText> void Raise(const AlarmId& id, MakeText&& makeText);
    template <typename MakeText> void Clear(const AlarmId& id, MakeText&& makeText);
    void Tell(const AlarmChange& change);
    void JudgeChannel(const Reading& reading);
    void JudgeReached(const Reading& reading);

    ModuleRun& m_run;
    AlarmSettings m_settings;
    std::array<Slot, SlotCount> m_slots;
    std::vector<AlarmNotifier*> m_notifiers;
    // Since when channel 1 has been within the band, while not yet reached.
    std::optional<std::uint32_t> m_inBandSince;
    // The set point the reached alarm is judged against.
    std::optional<double> m_setPoint;
    std::optional<Subscription> m_subscription;
};

} // namespace kelvora
