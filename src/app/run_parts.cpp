#include "app/run_parts.h"

#include "alarm/alarm_log.h"
#include "app/settings.h"
#include "app/simulation.h"
#include "controller/product.h"
#include "link/serial/port_path_watch.h"
#include "link/serial/serial_port_driver.h"
#include "link/serial/udev_module_watch.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt/mqtt_settings.h"
#include "program/program_runner.h"
#include "remote/control_server.h"

namespace kelvora {

RunParts::RunParts(const Options& options) {
    if (options.Simulate) {
        m_driver = MakeSimulatedModule(m_clock, options);
    } else {
        m_driver = std::make_unique<SerialPortDriver>(options.Port.toLocal8Bit().toStdString());
        // What tells the run that an unplugged module is back: udev for the
        // module's USB serial number, or the --port path reappearing.
        if (options.Port.isEmpty())
            m_watch = std::make_unique<UdevModuleWatch>(ModuleSerialNumber);
        else
            m_watch = std::make_unique<PortPathWatch>(options.Port.toLocal8Bit().toStdString());
    }
    m_run = std::make_unique<ModuleRun>(
        *m_driver, RunContext{m_timers, m_pollTimer, m_clock, m_clock, m_watch.get()});
    // No lock for the virtual module: nothing real runs.
    if (!options.Simulate)
        m_sleepGuarding.emplace(*m_run, m_sleepGuard);
    m_recorder = std::make_unique<RunRecorder>(*m_run, m_syncTimer);

    QStringList problems;
    const AlarmSettings alarms = LoadAlarmSettings(*OpenSettings(), &problems);
    for (const QString& problem : problems)
        qCWarning(AlarmLog).noquote() << problem;
    m_alarms = std::make_unique<AlarmEngine>(*m_run, alarms);
    m_alarms->AddNotifier(m_desktopNotifier);
    if (!options.Simulate)
        m_programState = std::make_unique<ProgramStateFile>(ProgramStatePath(options.Name));
    m_program = std::make_unique<ProgramRunner>(*m_run, m_programTimer, m_programState.get());
}

RunParts::~RunParts() {
    // What follows the run goes before it.
    m_mqtt.reset();
    m_control.reset();
    m_alarms.reset();
    m_program.reset();
    m_recorder.reset();
    m_sleepGuarding.reset();
}

bool RunParts::StartRemotes(const Options& options, QString& error) {
    // The control socket first: a second Kelvora for the same module stops
    // here, before it touches the broker.
    m_control = std::make_unique<ControlServer>(*m_run, QStringLiteral(KELVORA_VERSION));
    m_control->SetProgramRunner(m_program.get());
    error = m_control->Listen(options.Name, options.Listen);
    if (!error.isEmpty()) {
        m_control.reset();
        return false;
    }
    if (!options.Mqtt.isEmpty()) {
        MqttSetup setup = MqttSetupFromOptions(options.Mqtt, options.Name, KELVORA_VERSION);
        if (!setup.Settings) {
            error = setup.Error;
            return false;
        }
        m_mqtt = std::make_unique<MqttBridge>(*m_run, std::move(*setup.Settings));
        m_mqtt->Start(); // in the background; a broker that is away is tried again
    }
    return true;
}

} // namespace kelvora
