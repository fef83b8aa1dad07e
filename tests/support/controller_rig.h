#pragma once

#include "controller/controller.h"
#include "controller/text_conversion.h"
#include "sim/virtual_clock.h"
#include "sim/virtual_module.h"
#include "support/recording_driver.h"

#include <functional>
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

// Waits by moving the virtual clock, and notes each wait in the log.
class ClockWait final : public Waiter {
public:
    ClockWait(VirtualClock& clock, std::vector<std::string>& log) : m_clock(clock), m_log(log) {}
    void WaitWithMessages(std::uint32_t ms) override {
        m_log.push_back("wait " + std::to_string(ms));
        m_clock.Advance(ms);
    }

private:
    VirtualClock& m_clock;
    std::vector<std::string>& m_log;
};

// A controller wired to the virtual module through a recording driver.
struct ControllerRig {
    explicit ControllerRig(ModuleModel::Settings settings = {},
                           std::vector<VirtualModule::UsbDevice> devices = {{"Heat/Cool Module",
                                                                             "S9040401"}})
        : Module(Clock, settings, std::move(devices)) {}

    // Opens the link as the start-up does, then forgets what that logged.
    void Connect() {
        Ctl.ConnectModule();
        Log.clear();
        View.Boxes.clear();
    }

    std::vector<std::string> Log;
    VirtualClock Clock{1000};
    VirtualModule Module;
    RecordingDriver Driver{Module, Log};
    RecordingView View;
    ClockWait Wait{Clock, Log};
    UsbLink Link{Driver, View};
    Controller Ctl{Link, View, Wait};
};

} // namespace kelvora::test
