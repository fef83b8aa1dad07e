#include "app/run_parts.h"

#include "alarm/alarm_log.h"
#include "app/port_record_keeper.h"
#include "app/run_state_record_keeper.h"
#include "app/settings.h"
#include "app/simulation.h"
#include "controller/product.h"
#include "link/serial/ftdi_usb_devices.h"
#include "link/serial/port_path_watch.h"
#include "link/serial/serial_port_driver.h"
#include "link/serial/udev_module_watch.h"
#include "parts/mqtt_part.h"
#include "parts/part_library.h"
#include "parts/web_part.h"
#include "program/program_runner.h"
#include "program/set_point_memory.h"
#include "remote/control_server.h"
#include "remote/control_socket_path.h"
#include "remote/port_record.h"
#include "remote/remote_log.h"
#include "trend/live_history.h"

#include <QFileInfo>

namespace kelvora {

namespace {

// The run name of another Kelvora of this user whose record says it holds
// the port at `path` ("" for one without a name), from the records beside
// the control sockets; this run (named `self`) has one too.
std::optional<std::string> KelvoraHolding(const std::string& path, const QString& self) {
    const ControlSocketPath socket = LocateControlSocket();
    if (socket.Path.isEmpty())
        return std::nullopt;
    for (const RunningKelvora& other : FindRunningKelvoras(QFileInfo(socket.Path).absolutePath()))
        if (other.Name != self && !other.Port.Node.empty() && SameNode(other.Port.Node, path))
            return other.Name.toStdString();
    return std::nullopt;
}

} // namespace

RunParts::RunParts(const Options& options, const ModulePlan& plan)
    : m_name(ChooseRunName(NameFacts(plan, options.Name))), m_plan(plan) {
    if (options.Simulate) {
        m_driver = MakeSimulatedModule(m_clock, options);
    } else {
        auto serial = std::make_unique<SerialPortDriver>(plan.Choice);
        serial->SetRunHolding([self = QString::fromStdString(m_name.Text)](
                                  const std::string& path) { return KelvoraHolding(path, self); });
        m_serialDriver = serial.get();
        m_driver = std::move(serial);
        // What tells the run that an unplugged module is back: udev for the
        // module's USB serial number (on its port, when it has one), or the
        // --port path reappearing.
        if (plan.Choice.Path.empty())
            m_watch = std::make_unique<UdevModuleWatch>(ModuleSerialNumber, plan.Choice.UsbPort);
        else
            m_watch = std::make_unique<PortPathWatch>(plan.Choice.Path);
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
    // Saved as the dialog always saved them: the whole of alarms/ at once.
    m_alarmKeeper =
        std::make_unique<AlarmSettingsKeeper>(*m_alarms, [](const AlarmSettings& settings) {
            SaveAlarmSettings(*OpenSettings(), settings);
        });
    if (!options.Simulate)
        m_programState = std::make_unique<ProgramStateFile>(
            ProgramStatePath(QString::fromStdString(m_name.Text)));
    m_program = std::make_unique<ProgramRunner>(*m_run, m_programTimer, m_programState.get());
    if (!options.Simulate) {
        m_setPointFile = std::make_unique<SetPointMemoryFile>(
            SetPointMemoryPath(QString::fromStdString(m_name.Text)));
        m_setPointMemory = std::make_unique<SetPointMemory>(*m_run, *m_setPointFile);
    }
}

RunParts::~RunParts() {
    // What follows the run goes before it; the port record before the
    // socket's claim, so a record never outlives the claim.
    m_web.reset();
    m_history.reset();
    m_mqtt.reset();
    m_stateRecordKeeping.reset();
    m_stateRecord.reset();
    m_portRecordKeeping.reset();
    m_portRecordKeeper.reset();
    m_portRecord.reset();
    m_control.reset();
    m_alarmKeeper.reset();
    m_alarms.reset();
    m_setPointMemory.reset();
    m_program.reset();
    m_recorder.reset();
    m_sleepGuarding.reset();
}

TrendHistory& RunParts::History() {
    if (!m_history)
        m_history = std::make_unique<LiveHistory>(*m_run);
    return m_history->History();
}

bool RunParts::StartRemotes(const Options& options, QString& error) {
    // The control socket first: a second Kelvora for the same module stops
    // here, before it touches the broker.
    m_control = std::make_unique<ControlServer>(*m_run, QStringLiteral(KELVORA_VERSION));
    m_control->SetProgramRunner(m_program.get());
    m_control->SetAlarmKeeper(m_alarmKeeper.get());
    // A client's settling tolerance until it sets one: the "set point
    // reached" alarm's, as the Alarms dialog has it now.
    m_control->SetDefaultTolerance([this] {
        const AlarmSettings& settings = m_alarms->Settings();
        return SettleCriteria{settings.ReachedBand, std::chrono::seconds(settings.ReachedSeconds)};
    });
    error = m_control->Listen(QString::fromStdString(m_name.Text), options.Listen);
    if (!error.isEmpty()) {
        m_control.reset();
        return false;
    }
    // What it shows, for the other runs' pages; written before the port
    // record, which makes it count.
    m_stateRecord = std::make_unique<RunStateRecordKeeper>(
        *m_run, m_control->SocketPath(), options.Http.has_value() && options.HttpPublicView);
    m_stateRecordKeeping.emplace(*m_run, *m_stateRecord);
    // Every run keeps a record, so that kelvora-cli finds it without --name;
    // the virtual module's names no port.
    m_portRecord = std::make_unique<HeldPortRecord>(m_control->SocketPath());
    if (m_serialDriver != nullptr) {
        const PortRecord expected{m_plan.KnownPort, m_plan.Choice.Path.empty()
                                                        ? std::string()
                                                        : NodePath(m_plan.Choice.Path)};
        m_portRecordKeeper =
            std::make_unique<PortRecordKeeper>(*m_serialDriver, *m_portRecord, expected);
        m_portRecordKeeping.emplace(*m_run, *m_portRecordKeeper);
    } else if (const QString problem = m_portRecord->Write(PortRecord{}); !problem.isEmpty()) {
        qCWarning(RemoteLog).noquote() << problem;
    }
    // MQTT and the web page are parts of their own, loaded only when asked.
    if (!options.Mqtt.isEmpty()) {
        auto* make = LoadPartFactory<MakeMqttPart>(
            QStringLiteral("MQTT"), QString::fromLatin1(MqttPartFile), MqttPartFactory, error);
        if (make == nullptr)
            return false;
        m_mqtt.reset(make(
            MqttPartSetup{*m_run, *m_alarmKeeper, options.Mqtt, m_name, KELVORA_VERSION}, error));
        if (!m_mqtt)
            return false;
    }
    if (options.Http) {
        auto* make = LoadPartFactory<MakeWebPart>(
            QStringLiteral("web"), QString::fromLatin1(WebPartFile), WebPartFactory, error);
        if (make == nullptr)
            return false;
        const WebPartSetup setup{
            .Run = *m_run,
            .Program = m_program.get(),
            .History = History(),
            .Alarms = m_alarmKeeper.get(),
            .Name = QString::fromStdString(m_name.Text),
            .Version = QStringLiteral(KELVORA_VERSION),
            .LogPath = [recorder = m_recorder.get()] { return recorder->Path(); },
            .Address = *options.Http,
            .PublicView = options.HttpPublicView,
            .CertificateFile = options.HttpCert,
            .KeyFile = options.HttpKey,
            .ControlSocketPath = m_control->SocketPath(),
        };
        m_web.reset(make(setup, error));
        if (!m_web)
            return false;
    }
    return true;
}

} // namespace kelvora
