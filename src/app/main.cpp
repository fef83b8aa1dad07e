#include "app/event_loop_waiter.h"
#include "app/options.h"
#include "app/qt_interval_timer.h"
#include "app/qt_tick_source.h"
#include "app/recording_control.h"
#include "app/run.h"
#include "app/simulation.h"
#include "app/sleep_guard.h"
#include "app/unix_signals.h"
#include "controller/product.h"
#include "desktop/sleep_inhibitor.h"
#include "link/serial/port_path_watch.h"
#include "link/serial/serial_port_driver.h"
#include "link/serial/udev_module_watch.h"
#include "run/module_run.h"
#include "window/qt_message_boxes.h"
#include "window/tform1.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a message about platform plugins;
// say plainly what is missing instead.
bool DisplayAvailable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace kelvora;

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.ExitCode) {
        std::fputs(commandLine.Message.toLocal8Bit().constData(),
                   *commandLine.ExitCode == 0 ? stdout : stderr);
        return *commandLine.ExitCode;
    }
    if (!DisplayAvailable()) {
        std::fputs("kelvora: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "Start it from a desktop session, under xvfb-run, or with "
                   "QT_QPA_PLATFORM=offscreen.\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    // The name in paths ($XDG_DATA_HOME/kelvora, $XDG_CONFIG_HOME/kelvora);
    // captions and boxes show the title. (A display name is not set: the
    // platform would append it to every window caption.)
    QApplication::setApplicationName(QStringLiteral("kelvora"));
    QApplication::setApplicationVersion(QStringLiteral(KELVORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvora"));
    // Boxes appear before the window; closing one must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const Options& options = commandLine.Parsed;
    QtTickSource ticks;
    EventLoopWaiter wait(ticks);
    std::unique_ptr<FtDriver> driver;
    if (options.Simulate) {
        driver = MakeSimulatedModule(ticks, options);
    } else {
        driver = std::make_unique<SerialPortDriver>(options.Port.toLocal8Bit().toStdString());
    }
    // What tells the run that an unplugged module is back: udev for the
    // module's USB serial number, or the --port path reappearing.
    std::unique_ptr<ModuleWatch> watch;
    if (!options.Simulate && options.Port.isEmpty())
        watch = std::make_unique<UdevModuleWatch>(ModuleSerialNumber);
    else if (!options.Simulate)
        watch = std::make_unique<PortPathWatch>(options.Port.toLocal8Bit().toStdString());
    QtIntervalTimer timer2(2000);
    ModuleRun run(*driver, wait, timer2, watch.get());
    // No lock for the virtual module: nothing real runs.
    SleepInhibitor inhibitor;
    SleepGuard sleepGuard(inhibitor);
    if (!options.Simulate)
        run.Subscribe(sleepGuard);
    QtIntervalTimer syncTimer(RunRecorder::SyncIntervalMs);
    RunRecorder recorder(run, syncTimer, ticks);
    QtMessageBoxes boxes;
    TForm1 Form1(run, boxes);
    RecordingControl recording(run, recorder, boxes,
                               {options.LogFile, options.NoLog, options.Simulate});
    recording.AddMenuEntries(Form1);
    // Ctrl+C, the end of the session or the terminal going away closes the
    // window as the close box does. Nobody may be there to answer a box, so
    // open ones are dismissed and later ones not shown.
    UnixSignalBridge closeOnSignal([&Form1, &boxes] {
        boxes.DismissAll();
        Form1.close();
    });
    return RunApplication(app, Form1);
}
