#include "app/run_parts.h"

#include "app/simulation.h"
#include "controller/product.h"
#include "link/serial/port_path_watch.h"
#include "link/serial/serial_port_driver.h"
#include "link/serial/udev_module_watch.h"

namespace kelvora {

RunParts::RunParts(const Options& options, TickSource& ticks, Waiter& wait) {
    if (options.Simulate) {
        m_driver = MakeSimulatedModule(ticks, options);
    } else {
        m_driver = std::make_unique<SerialPortDriver>(options.Port.toLocal8Bit().toStdString());
        // What tells the run that an unplugged module is back: udev for the
        // module's USB serial number, or the --port path reappearing.
        if (options.Port.isEmpty())
            m_watch = std::make_unique<UdevModuleWatch>(ModuleSerialNumber);
        else
            m_watch = std::make_unique<PortPathWatch>(options.Port.toLocal8Bit().toStdString());
    }
    m_run = std::make_unique<ModuleRun>(*m_driver, wait, m_pollTimer, m_watch.get());
    // No lock for the virtual module: nothing real runs.
    if (!options.Simulate)
        m_run->Subscribe(m_sleepGuard);
    m_recorder = std::make_unique<RunRecorder>(*m_run, m_syncTimer, ticks);
}

RunParts::~RunParts() {
    // The recorder and the guard follow the run; they go before it.
    m_recorder.reset();
    m_run->Unsubscribe(m_sleepGuard);
}

} // namespace kelvora
