#pragma once

#include "alarm/alarm_engine.h"
#include "run/support/run_rig.h"

#include <string>
#include <vector>

namespace kelvora::test {

// Keeps every alarm change as "+TOKEN" (raised) or "-TOKEN" (cleared), with
// the virtual time it came at.
class RecordingNotifier final : public AlarmNotifier {
public:
    explicit RecordingNotifier(const VirtualEventLoop& loop) : m_loop(loop) {}
    void Notify(const AlarmChange& change) override {
        Changes.push_back((change.Raised ? "+" : "-") + AlarmToken(change.Id));
        Texts.push_back(change.Text);
        Times.push_back(m_loop.Now());
    }
    std::vector<std::string> Changes;
    std::vector<std::string> Texts;
    std::vector<std::uint64_t> Times;

private:
    const VirtualEventLoop& m_loop;
};

// The events the run announced.
class AnnouncedEvents final : public RunObserver {
public:
    void OnRunEvent(const RunEvent& event) override { Events.push_back(event); }
    std::vector<RunEvent> Events;
};

// A run on the virtual module and clock with an alarm engine on it.
struct AlarmRig {
    explicit AlarmRig(const AlarmSettings& settings) : Engine(Rig.Run, settings) {
        Engine.AddNotifier(Notifier);
        Rig.Run.Subscribe(Announced);
    }
    ~AlarmRig() { Rig.Run.Unsubscribe(Announced); }
    AlarmRig(const AlarmRig&) = delete;
    AlarmRig& operator=(const AlarmRig&) = delete;
    // Channel `channel` reads `celsius` from the next poll on; one poll passes.
    void Poll(double celsius, int channel = 1) {
        Rig.Module.Model.Channels[static_cast<std::size_t>(channel - 1)].Temperature = celsius;
        Rig.Loop.RunFor(2000);
        Rig.Settle();
    }

    RunRig Rig;
    AlarmEngine Engine;
    RecordingNotifier Notifier{Rig.Loop};
    AnnouncedEvents Announced;
};

} // namespace kelvora::test
