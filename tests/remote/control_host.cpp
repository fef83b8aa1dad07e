// kelvora-control-host: a Kelvora without a window that serves the control
// socket, built from the program's own pieces (the event-loop wait, the Qt
// polling timer, the serial backend or the simulated module, the run and the
// control server). The bench drives it until the program serves the socket
// itself; it shows the order the program needs: the run, the server and
// Listen, and only then Start.
//
//   kelvora-control-host (--port PATH | --simulate) [--name NAME] [--listen ADDRESS]
#include "app/options.h"
#include "app/qt_interval_timer.h"
#include "app/simulation.h"
#include "clock/system_clock.h"
#include "link/serial/serial_port_driver.h"
#include "remote/control_server.h"
#include "run/module_run.h"
#include "run/subscription.h"
#include "sequence/qt_scheduler.h"
#include "unix_signals/signal_bridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Ends the event loop once the run has closed.
class QuitWhenClosed final : public kelvora::RunObserver {
    void OnLinkState(kelvora::LinkState state) override {
        if (state == kelvora::LinkState::Closed)
            QCoreApplication::quit();
    }
};

} // namespace

int main(int argc, char* argv[]) {
    using namespace kelvora;
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto value = [&](const QString& option) {
        const qsizetype at = arguments.indexOf(option);
        return at > 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    const bool simulate = arguments.contains(QStringLiteral("--simulate"));
    const QString port = value(QStringLiteral("--port"));
    if (simulate == !port.isEmpty()) {
        std::fputs("Usage: kelvora-control-host (--port PATH | --simulate) [--name NAME] "
                   "[--listen ADDRESS]\n",
                   stderr);
        return 2;
    }

    SystemClock clock;
    QtScheduler timers;
    std::unique_ptr<FtDriver> driver;
    if (simulate)
        driver = MakeSimulatedModule(clock, Options{});
    else
        driver = std::make_unique<SerialPortDriver>(port.toLocal8Bit().toStdString());
    QtIntervalTimer timer(2000);
    ModuleRun run(*driver, RunContext{timers, timer, clock, clock});
    ControlServer control(run, QStringLiteral(KELVORA_VERSION));
    std::optional<QString> tcp;
    if (arguments.contains(QStringLiteral("--listen")))
        tcp = value(QStringLiteral("--listen"));
    if (const QString error = control.Listen(value(QStringLiteral("--name")), tcp);
        !error.isEmpty()) {
        std::fprintf(stderr, "kelvora-control-host: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    QuitWhenClosed quit;
    const Subscription quitting(run, quit);
    SignalBridge stop(SignalBridge::Stopping(), [&run] { run.RequestClose(); });
    QTimer::singleShot(0, [&run] { run.Start([] { return std::optional<std::int64_t>(200); }); });
    return QCoreApplication::exec();
}
