#pragma once

#include "run/module_run.h"
#include "run/run_log.h"
#include "sim/virtual_module.h"
#include "support/frame_lines.h"
#include "support/manual_watch.h"
#include "support/virtual_event_loop.h"

#include <string>
#include <vector>

namespace kelvora::test {

// Follows a run and keeps what it was told.
class RecordingObserver final : public RunObserver {
public:
    std::vector<LinkState> States;
    std::vector<Notice> Notices;
    std::vector<Reading> Readings;
    std::vector<int> Channels;
    std::vector<std::string> Captions;
    std::vector<SetPoint> Sent;
    std::vector<bool> Delivered;
    // What each reading exchange showed, per channel ("-" for nothing).
    std::vector<std::string> Taken;
    int Pauses = 0;
    int CloseDowns = 0;

    void OnLinkState(LinkState state) override { States.push_back(state); }
    void OnCaption(const std::string& caption) override { Captions.push_back(caption); }
    void OnChannels(int count) override { Channels.push_back(count); }
    void OnReading(const Reading& reading) override { Readings.push_back(reading); }
    void OnSetPointPause(double) override { ++Pauses; }
    void OnSetPointDone(const SetPoint& point, bool delivered) override {
        Sent.push_back(point);
        Delivered.push_back(delivered);
    }
    void OnNotice(const Notice& notice) override { Notices.push_back(notice); }
    void OnReadingsTaken(const std::optional<Reading>& channel1,
                         const std::optional<Reading>& channel2) override {
        auto text = [](const std::optional<Reading>& r) {
            return r ? std::to_string(static_cast<int>(r->Celsius * 10)) : std::string("-");
        };
        Taken.push_back(text(channel1) + " " + text(channel2));
    }
    void OnCloseDownSent() override { ++CloseDowns; }
    void OnSetPointDropped(std::uint64_t ticket, const std::string& reason) override {
        Dropped.emplace_back(ticket, reason);
    }
    std::vector<std::pair<std::uint64_t, std::string>> Dropped;
};

inline ModuleModel::Settings TwoChannelHeatCool() {
    ModuleModel::Settings settings;
    settings.Channels = 2;
    settings.HeatCool = true;
    settings.LowerLimitTenths = -200;
    settings.UpperLimitTenths = 1000;
    return settings;
}

// A run on the virtual module, a virtual clock and a watch fired by hand,
// with nothing but a recording observer.
struct RunRig {
    explicit RunRig(ModuleModel::Settings settings = TwoChannelHeatCool(),
                    std::string description = "Heat/Cool Module")
        : Module(Clock, settings, {{std::move(description), "S9040401"}}) {
        Run.Subscribe(Events);
    }

    // Starts up with `firstSetPoint` as the operator's field.
    void Start(double firstSetPoint = 20.0) {
        Run.Start([firstSetPoint] { return std::optional<double>(firstSetPoint); });
    }
    // Frame lines the module received from `from` on.
    std::vector<std::string> Lines(std::size_t from = 0) const {
        return FrameLinesFrom(Module, from);
    }
    // Ticks at which `line` reached the module, from frame `from` on.
    std::vector<std::uint32_t> TicksOf(const std::string& line, std::size_t from = 0) const {
        std::vector<std::uint32_t> ticks;
        const auto& frames = Module.Frames();
        for (std::size_t i = from; i < frames.size(); ++i)
            if (frames[i].Line == line)
                ticks.push_back(frames[i].Tick);
        return ticks;
    }

    VirtualClock Clock{1000};
    VirtualModule Module;
    VirtualEventLoop Loop{Clock};
    VirtualTimer Timer{Loop, 2000};
    ManualWatch Watch;
    ModuleRun Run{Module, Loop, Timer, &Watch};
    RecordingObserver Events;
};

} // namespace kelvora::test
