#pragma once

#include "controller/text_conversion.h"
#include "run/module_run.h"
#include "run/run_log.h"
#include "sim/virtual_module.h"
#include "support/frame_lines.h"
#include "support/manual_watch.h"
#include "support/virtual_event_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
    void OnSetPointPause(std::uint64_t, std::int64_t) override { ++Pauses; }
    void OnSetPointSent(const SetPoint& point) override {
        Sent.push_back(point);
        Delivered.push_back(true);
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
    void OnSetPointUndelivered(const SetPoint& point) override {
        // On its way when the module went.
        Sent.push_back(point);
        Delivered.push_back(false);
    }
    void OnLinkLost(std::int64_t utcMs) override { Lost.push_back(utcMs); }
    void OnLinkBack(std::int64_t utcMs) override { Back.push_back(utcMs); }
    // A completion for a request, which keeps how it ended here.
    RequestDone Record() {
        return [this](const RequestOutcome& outcome) {
            Outcomes.push_back(outcome);
            if (outcome.Result == RequestResult::Dropped && !outcome.Point)
                Dropped.emplace_back(outcome.Ticket, outcome.Text);
        };
    }
    std::vector<std::pair<std::uint64_t, std::string>> Dropped;
    std::vector<RequestOutcome> Outcomes;
    std::vector<std::int64_t> Lost, Back;
};

// Asks `run` for a Set of `text`, read as an entry reads it, and runs `loop`
// until the request has ended and, when it was taken on, the Set has finished
// (at most a minute of virtual time); gives how it ended.
inline RequestOutcome SetAndWait(ModuleRun& run, VirtualEventLoop& loop, const std::string& text,
                                 const std::string& decimalSymbol = ".") {
    const SetPointInput input = ReadSetPoint(text, decimalSymbol);
    if (!input.Tenths) {
        ADD_FAILURE() << "'" << text << "' is no set point";
        return {};
    }
    struct Finished final : RunObserver {
        bool Seen = false;
        void OnSetFinished() override { Seen = true; }
    } finished;
    run.Subscribe(finished);
    // Shared: a request that outlives the wait must not write into it.
    const auto ended = std::make_shared<std::optional<RequestOutcome>>();
    run.RequestSetPoint(*input.Tenths,
                        [ended](const RequestOutcome& outcome) { *ended = outcome; });
    const auto over = [&] {
        const std::optional<RequestOutcome>& outcome = *ended;
        return outcome &&
               (outcome->Result == RequestResult::Refused ||
                (outcome->Result == RequestResult::Dropped && !outcome->Point) || finished.Seen);
    };
    loop.RunUntil(over, 60'000);
    run.Unsubscribe(finished);
    if (!*ended) {
        ADD_FAILURE() << "the Set of '" << text << "' never ended";
        return {};
    }
    return **ended;
}

// Keeps the id of the last notice that held the run, 0 before one.
struct LastHeldNotice final : RunObserver {
    std::uint64_t Held = 0;
    void OnNotice(const Notice& notice) override {
        if (notice.Holds)
            Held = notice.Id;
    }
};

// A module of `channels` channels, heat-and-cool or heat-only, whose set
// point may go from `lower` to `upper` tenths.
inline ModuleModel::Settings ModuleWith(int channels, bool heatCool = true,
                                        std::int32_t lower = -200, std::int32_t upper = 1000) {
    ModuleModel::Settings settings;
    settings.Channels = channels;
    settings.HeatCool = heatCool;
    settings.LowerLimitTenths = lower;
    settings.UpperLimitTenths = upper;
    return settings;
}

inline ModuleModel::Settings TwoChannelHeatCool() {
    return ModuleWith(2);
}

// A run on the virtual module, a virtual clock and a watch fired by hand,
// with nothing but a recording observer.
struct RunRig {
    explicit RunRig(ModuleModel::Settings settings = TwoChannelHeatCool(),
                    std::string description = "Heat/Cool Module")
        : Module(Clock, settings, {{std::move(description), "S9040401"}}) {
        Run.Subscribe(Events);
    }

    // Starts up with `firstSetPoint` as the operator's field, and runs the
    // loop until the start-up has ended.
    void Start(double firstSetPoint = 20.0) {
        Run.Start([tenths = SetPointTenths(firstSetPoint)] {
            return std::optional<std::int64_t>(tenths);
        });
        Settle();
    }
    // Runs the loop until no job is in progress (nor about to begin).
    void Settle() {
        Loop.RunUntil([this] { return !Run.Busy(); }, 60'000);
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
    ModuleRun Run{Module, RunContext{Loop, Timer, Clock, Clock, &Watch}};
    RecordingObserver Events;
};

} // namespace kelvora::test
