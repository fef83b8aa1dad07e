#pragma once

#include "controller/controller.h"
#include "controller/text_conversion.h"
#include "sim/virtual_clock.h"
#include "sim/virtual_module.h"
#include "support/recording_driver.h"
#include "support/virtual_scheduler.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvora::test {

// A message box as the window would have shown it.
struct Box {
    std::string Kind; // "error", "information", "plain", "exception"
    std::string Text;
    bool operator==(const Box&) const = default;
};

// Records what the protocol shows instead of showing it.
class RecordingView final : public ControllerView {
public:
    std::vector<std::string> Channel1, Channel2;
    std::vector<std::string> Captions;
    std::vector<Box> Boxes;
    int TwoChannelSwitches = 0;
    std::string Symbol = ".";

    // Each reading as a display would show it, with `Symbol` as the decimal symbol.
    void ShowReading(const Reading& reading) override {
        (reading.Channel == 2 ? Channel2 : Channel1).push_back(ReadingDisplayText(reading, Symbol));
    }
    void SwitchToTwoChannelLayout() override { ++TwoChannelSwitches; }
    void SetCaption(const std::string& text) override { Captions.push_back(text); }
    void ShowErrorBox(const std::string& text) override { Boxes.push_back({"error", text}); }
    void ShowInformationBox(const std::string& text) override {
        Boxes.push_back({"information", text});
    }
    void ShowPlainBox(const std::string& text) override { Boxes.push_back({"plain", text}); }
    void ShowExceptionBox(const std::string& text) override {
        Boxes.push_back({"exception", text});
    }
};

// A controller wired to the virtual module through a recording driver.
struct ControllerRig {
    explicit ControllerRig(ModuleModel::Settings settings = {},
                           std::vector<VirtualModule::UsbDevice> devices = {{"Heat/Cool Module",
                                                                             "S9040401"}})
        : Module(Clock, settings, std::move(devices)) {}

    // Opens the link as the start-up does, then forgets what that logged.
    void Connect() {
        Do(Ctl.ConnectModule());
        Log.clear();
        View.Boxes.clear();
    }

    // Runs an exchange to its end on the virtual clock, and gives its result.
    template <typename T> T Do(Task<T> exchange) {
        if (!RunToEnd(Loop, exchange))
            throw std::runtime_error("the exchange never ended");
        if constexpr (!std::is_void_v<T>)
            return exchange.Result();
    }

    std::vector<std::string> Log;
    VirtualClock Clock{1000};
    VirtualModule Module;
    RecordingDriver Driver{Module, Log};
    RecordingView View;
    VirtualScheduler Loop = LoggingLoop();
    UsbLink Link{Driver, View};
    Controller Ctl{Link, View, Loop};

private:
    // Notes each wait in the log, between the driver calls.
    VirtualScheduler LoggingLoop() {
        VirtualScheduler loop(Clock);
        loop.OnWait = [this](std::uint32_t ms) { Log.push_back("wait " + std::to_string(ms)); };
        return loop;
    }
};

} // namespace kelvora::test
