#pragma once

#include "support/capturing_driver.h"
#include "support/controller_rig.h"

#include <map>
#include <string>
#include <vector>

namespace kelvora::fuzz {

// A controller wired to the virtual module as in the tests, with a capturing
// driver in between so each exchange can be judged by what it really got.
struct FuzzRig {
    explicit FuzzRig(const ModuleModel::Settings& settings, std::uint32_t startTick = 1000)
        : Clock(startTick), Module(Clock, settings) {}

    // Opens the link as the start-up does, then forgets what that took.
    void Connect() {
        Do(Ctl.ConnectModule());
        Forget();
    }

    // Runs an exchange to its end on the virtual clock and gives its value;
    // the calls that failed in it go to Failures.
    template <typename T> T Do(Task<ExchangeResult<T>> exchange) {
        if (!test::RunToEnd(Loop, exchange))
            __builtin_trap(); // an exchange that never ends is a finding
        return Do(exchange.Result());
    }
    template <typename T> T Do(const ExchangeResult<T>& result) {
        Failures.insert(Failures.end(), result.Failures.begin(), result.Failures.end());
        if constexpr (!std::is_void_v<T>)
            return result.Value;
    }

    void Forget() {
        Driver.Forget();
        WaitLog.clear();
        Failures.clear();
    }

    // The calls that failed, as the exchanges returned them.
    std::vector<DeviceError> Failures;

    std::vector<std::string> WaitLog;
    VirtualClock Clock;
    VirtualModule Module;
    CapturingDriver Driver{Module};
    test::RecordingView View;
    test::VirtualScheduler Loop = LoggingLoop();
    UsbLink Link{Driver};
    Controller Ctl{Link, View, Loop};

private:
    test::VirtualScheduler LoggingLoop() {
        test::VirtualScheduler loop(Clock);
        loop.OnWait = [this](std::uint32_t ms) { WaitLog.push_back("wait " + std::to_string(ms)); };
        return loop;
    }
};

// The reply filter of a scripted module: each frame line whose first four
// characters have replies queued gets the next of them instead of the
// model's reply; lines without (or past their queue) get the model's.
inline VirtualModule::ReplyFilter
ScriptedReplies(std::map<std::string, std::vector<std::string>>& queued) {
    return [&queued](const std::string& line, std::string reply) {
        const auto it = queued.find(line.substr(0, 4));
        if (it == queued.end() || it->second.empty())
            return reply;
        std::string scripted = std::move(it->second.front());
        it->second.erase(it->second.begin());
        return scripted;
    };
}

} // namespace kelvora::fuzz
