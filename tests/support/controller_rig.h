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

// Records what the protocol shows instead of showing it.
class RecordingView final : public ControllerView {
public:
    std::vector<std::string> Channel1, Channel2;
    std::vector<std::string> Captions;
    int TwoChannelSwitches = 0;
    std::string Symbol = ".";

    // Each reading as a display would show it, with `Symbol` as the decimal symbol.
    void ShowReading(const Reading& reading) override {
        (reading.Channel == 2 ? Channel2 : Channel1).push_back(ReadingDisplayText(reading, Symbol));
    }
    void SwitchToTwoChannelLayout() override { ++TwoChannelSwitches; }
    void SetCaption(const std::string& text) override { Captions.push_back(text); }
};

// The texts of failed calls, as their error boxes would show them.
inline std::vector<std::string> Texts(const std::vector<DeviceError>& failures) {
    std::vector<std::string> texts;
    for (const DeviceError& failure : failures)
        texts.push_back(failure.Text());
    return texts;
}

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
        Failures.clear();
    }

    // Runs an exchange to its end on the virtual clock and gives its value;
    // the calls that failed in it go to Failures.
    template <typename T> T Do(Task<ExchangeResult<T>> exchange) {
        if (!RunToEnd(Loop, exchange))
            throw std::runtime_error("the exchange never ended");
        return Do(exchange.Result());
    }
    // The same for one that does not wait.
    template <typename T> T Do(const ExchangeResult<T>& result) {
        const std::vector<std::string> texts = Texts(result.Failures);
        Failures.insert(Failures.end(), texts.begin(), texts.end());
        if constexpr (!std::is_void_v<T>)
            return result.Value;
    }

    // The texts of the calls that failed, in order.
    std::vector<std::string> Failures;

    std::vector<std::string> Log;
    VirtualClock Clock{1000};
    VirtualModule Module;
    RecordingDriver Driver{Module, Log};
    RecordingView View;
    VirtualScheduler Loop = LoggingLoop();
    UsbLink Link{Driver};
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
