#include "controller/controller.h"
#include "controller/text_conversion.h"
#include "link/serial/serial_port_driver.h"
#include "module_program.h"
#include "sequence/qt_scheduler.h"
#include "support/recording_driver.h"
#include "virtual_module_process.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using test::VirtualModuleProcess;

// What the protocol shows, kept for the test, and the error boxes of the
// calls that failed in each exchange.
class NotedView final : public ControllerView {
public:
    std::vector<std::string> Channel1, Channel2, Boxes;
    std::string Caption;

    void ShowReading(const Reading& reading) override {
        (reading.Channel == 2 ? Channel2 : Channel1).push_back(ReadingDisplayText(reading, "."));
    }
    void SwitchToTwoChannelLayout() override {}
    void SetCaption(const std::string& text) override { Caption = text; }

    template <typename T> T Noted(const ExchangeResult<T>& result) {
        for (const DeviceError& failure : result.Failures)
            Boxes.push_back(failure.Text());
        if constexpr (!std::is_void_v<T>)
            return result.Value;
    }
};

// Runs an exchange on Qt's event loop, as the program does, so the port's
// notifiers and the waits' timers run; returns once it has ended.
template <typename T> T RunOnTheLoop(Task<T> exchange) {
    QEventLoop loop;
    bool ended = false;
    exchange.Start([&] {
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    return exchange.Result();
}

// The program's protocol code, over the serial backend, to the virtual
// module program on its pty: everything but the window and the USB cable.
struct ControllerOverPty : ::testing::Test {
    std::unique_ptr<VirtualModuleProcess> module;
    std::unique_ptr<SerialPortDriver> driver;
    // Every driver call, in order.
    std::vector<std::string> calls;
    std::unique_ptr<test::RecordingDriver> recording;
    NotedView view;
    QtScheduler timers;
    std::unique_ptr<UsbLink> link;
    std::unique_ptr<Controller> controller;

    template <typename T> T Do(Task<ExchangeResult<T>> exchange) {
        return view.Noted(RunOnTheLoop(std::move(exchange)));
    }
    template <typename T> T Do(const ExchangeResult<T>& result) { return view.Noted(result); }

    // `pathProduct`: the model named for the pty, which has no USB description.
    void Connect(std::vector<std::string> args, const std::string& pathProduct = {}) {
        module = std::make_unique<VirtualModuleProcess>(std::move(args));
        ASSERT_FALSE(module->Path().empty()) << "kelvora-virtual-module did not start";
        driver =
            std::make_unique<SerialPortDriver>(SerialPortChoice{module->Path(), {}, pathProduct});
        recording = std::make_unique<test::RecordingDriver>(*driver, calls);
        link = std::make_unique<UsbLink>(*recording);
        controller = std::make_unique<Controller>(*link, view, timers);
        Do(controller->ConnectModule());
        ASSERT_EQ(controller->State.DemoMode, 0) << (view.Boxes.empty() ? "" : view.Boxes[0]);
        ASSERT_TRUE(view.Boxes.empty()) << view.Boxes[0];
    }
};

TEST_F(ControllerOverPty, ReadsTheTemperatureAndTheLimits) {
    Connect({});
    EXPECT_DOUBLE_EQ(Do(controller->ReadTemperatures()), 21.5);
    ASSERT_EQ(view.Channel1.size(), 1u);
    EXPECT_EQ(view.Channel1[0].rfind("21.5", 0), 0u) << view.Channel1[0];
    const LimitReply lower = Do(controller->ReadLowerLimit());
    EXPECT_EQ(lower.Result, LimitReply::Outcome::Read);
    EXPECT_EQ(lower.Tenths, -200);
    const LimitReply upper = Do(controller->ReadUpperLimit());
    EXPECT_EQ(upper.Result, LimitReply::Outcome::Read);
    EXPECT_EQ(upper.Tenths, 1000);
    EXPECT_TRUE(view.Boxes.empty()) << view.Boxes[0];
}

TEST_F(ControllerOverPty, APtyIsOfTheModelNamedForItAndSaysSoWhenNone) {
    // The virtual module is heat/cool: 20.0 reaches it as 20.0 only when the
    // model is named; unnamed, the caption says how it is sent.
    const struct {
        const char* Named;
        const char* Caption;
        const char* Model;
        const char* P01;
    } rows[] = {
        {"", "Kelvora    unknown model (treated as a heater)",
         "unknown model (treated as a heater)", "*P01200096<CR>"},
        {"Heat/Cool Module (named by --model)", "Kelvora    Heat/Cool Module (named by --model).",
         "Heat/Cool Module (named by --model)", "*P012000C8<CR>"},
        {"Heater Module (named by --model)", "Kelvora    Heater Module (named by --model)",
         "Heater Module (named by --model)", "*P01200096<CR>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Model);
        test::TempDir dir;
        const std::string log = dir.Path + "/frames.log";
        view = {};
        Connect({"--log", log}, row.Named);
        EXPECT_EQ(view.Caption, row.Caption);
        EXPECT_EQ(controller->ModelName(), row.Model);
        Do(controller->SendSetPoint(200));
        const std::vector<test::LogLine> frames = test::ReadLog(log);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().Frame, row.P01);
        controller.reset();
        link.reset();
        recording.reset();
        driver.reset();
        module.reset();
        calls.clear();
    }
}

// The probe waits 350 ms for its answer, so each module gets a test of its own.
struct SecondChannelProbe : ControllerOverPty, ::testing::WithParamInterface<const char*> {};

TEST_P(SecondChannelProbe, FindsTheSecondChannelOnlyWhereThereIsOne) {
    Connect({"--channels", GetParam()});
    Do(controller->ProbeSecondChannel());
    EXPECT_EQ(controller->State.DualChannel, GetParam() == std::string("2") ? 1 : 0);
    EXPECT_TRUE(view.Boxes.empty()) << view.Boxes[0];
}

INSTANTIATE_TEST_SUITE_P(Channels, SecondChannelProbe, ::testing::Values("1", "2"));

// A silent module's read waits its whole timeout: the event loop runs on
// meanwhile, so the window, the sockets and the web page are not stalled.
TEST_F(ControllerOverPty, TheEventLoopRunsWhileAReadWaitsForASilentModule) {
    Connect({"--silent"});
    int ticksDuringTheRead = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (!calls.empty() && calls.back() == "read 9")
            ++ticksDuringTheRead;
    });
    ticks.start(10);
    Do(controller->ReadTemperatures());
    ticks.stop();
    EXPECT_GT(ticksDuringTheRead, 0) << "nothing ran while the read waited";
    EXPECT_EQ(calls.back(), "purge RX");
    EXPECT_TRUE(view.Boxes.empty()) << view.Boxes[0];
}

TEST_F(ControllerOverPty, AModuleUnpluggedMidRunGivesErrorBoxesAndNoHang) {
    Connect({"--vanish-after", "1"});
    const auto start = std::chrono::steady_clock::now();
    Do(controller->ReadTemperatures());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 600ms);
    ASSERT_FALSE(view.Boxes.empty());
    // The first failing call carries the detail; each later one its own box.
    EXPECT_NE(view.Boxes[0].find("Device Not Found"), std::string::npos) << view.Boxes[0];
    EXPECT_NE(view.Boxes[0].find("\nThe module on " + module->Path()), std::string::npos)
        << view.Boxes[0];
    for (std::size_t i = 1; i < view.Boxes.size(); ++i)
        EXPECT_EQ(view.Boxes[i].find('\n'), std::string::npos) << view.Boxes[i];
}

} // namespace
} // namespace kelvora
