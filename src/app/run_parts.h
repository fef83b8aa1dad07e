#pragma once

#include "alarm/alarm_engine.h"
#include "alarm/alarm_settings_keeper.h"
#include "app/options.h"
#include "app/qt_interval_timer.h"
#include "app/sleep_guard.h"
#include "clock/system_clock.h"
#include "desktop/desktop_notifier.h"
#include "desktop/sleep_inhibitor.h"
#include "link/ft_driver.h"
#include "link/module_watch.h"
#include "link/serial/serial_port_driver.h"
#include "modules/module_plan.h"
#include "record/run_recorder.h"
#include "run/module_run.h"
#include "run/subscription.h"
#include "run_name/run_name.h"
#include "sequence/qt_scheduler.h"

#include <QString>

#include <memory>
#include <optional>

namespace kelvora {

class ControlServer;
class HeldPortRecord;
class MqttPart;
class PortRecordKeeper;
class RunStateRecordKeeper;
class ProgramRunner;
class ProgramStateFile;
class SetPointMemory;
class SetPointMemoryFile;
class LiveHistory;
class TrendHistory;
class WebPart;

// What a run needs whatever shows it, window or none: the clocks and timers,
// the driver (the module, or the virtual one), the watch for its return, the
// run with its polling timer, the sleep lock, the recorder and the alarms
// (from the saved settings, shown as desktop notifications where there are
// any).
class RunParts {
public:
    // `plan`: which module, and what its port is called.
    RunParts(const Options& options, const ModulePlan& plan);
    ~RunParts();

    SystemClock& Clock() { return m_clock; }
    Scheduler& Timers() { return m_timers; }
    ModuleRun& Run() { return *m_run; }
    RunRecorder& Recorder() { return *m_recorder; }
    AlarmEngine& Alarms() { return *m_alarms; }
    // Every change of the alarm settings goes through it, whoever makes it.
    AlarmSettingsKeeper& AlarmKeeper() { return *m_alarmKeeper; }
    ProgramRunner& Program() { return *m_program; }
    // Null with --simulate: a virtual run leaves nothing to resume.
    const ProgramStateFile* ProgramState() const { return m_programState.get(); }
    // The file of the set point its module last got (null with --simulate,
    // like the program's state).
    const SetPointMemoryFile* SetPointMemoryKept() const { return m_setPointFile.get(); }
    // Its socket folder, MQTT topics and saved program follow this.
    const RunName& Name() const { return m_name; }

    // The ways in from outside: the control socket (and TCP when asked),
    // MQTT and the web page when asked; and the record of the port beside
    // the socket (none named for the virtual module). Set up before the run
    // starts; false with a sentence for standard error when they cannot be
    // (another Kelvora serves this name, a bad address or broker URL).
    bool StartRemotes(const Options& options, QString& error);
    // The run's history, for the trend window and the web page alike: kept
    // from the first call on, so call it before the run starts.
    TrendHistory& History();

private:
    RunName m_name;
    ModulePlan m_plan;
    SystemClock m_clock;
    QtScheduler m_timers;
    std::unique_ptr<FtDriver> m_driver;
    // The driver when it is the real one, for the port record.
    SerialPortDriver* m_serialDriver = nullptr;
    std::unique_ptr<ModuleWatch> m_watch;
    QtIntervalTimer m_pollTimer{2000};
    std::unique_ptr<ModuleRun> m_run;
    SleepInhibitor m_inhibitor;
    SleepGuard m_sleepGuard{m_inhibitor};
    std::optional<Subscription> m_sleepGuarding;
    QtIntervalTimer m_syncTimer{RunRecorder::SyncIntervalMs};
    std::unique_ptr<RunRecorder> m_recorder;
    DesktopNotifier m_desktopNotifier;
    std::unique_ptr<AlarmEngine> m_alarms;
    std::unique_ptr<AlarmSettingsKeeper> m_alarmKeeper;
    QtIntervalTimer m_programTimer{100};
    std::unique_ptr<ProgramStateFile> m_programState;
    std::unique_ptr<ProgramRunner> m_program;
    std::unique_ptr<SetPointMemoryFile> m_setPointFile;
    std::unique_ptr<SetPointMemory> m_setPointMemory;
    std::unique_ptr<ControlServer> m_control;
    std::unique_ptr<HeldPortRecord> m_portRecord;
    std::unique_ptr<PortRecordKeeper> m_portRecordKeeper;
    std::optional<Subscription> m_portRecordKeeping;
    std::unique_ptr<RunStateRecordKeeper> m_stateRecord;
    std::optional<Subscription> m_stateRecordKeeping;
    std::unique_ptr<MqttPart> m_mqtt;
    std::unique_ptr<LiveHistory> m_history;
    std::unique_ptr<WebPart> m_web;
};

} // namespace kelvora
