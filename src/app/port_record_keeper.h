#pragma once

#include "link/serial/serial_port_driver.h"
#include "remote/port_record.h"
#include "run/run_observer.h"

namespace kelvora {

// Keeps this run's port record (see HeldPortRecord) true: written at the
// start with the port the run expects, and again whenever the run has opened
// its module on another port (a module found by serial number that came back
// elsewhere). A record that cannot be written costs only a log line: only
// `--list` and the chooser read it.
class PortRecordKeeper final : public RunObserver {
public:
    PortRecordKeeper(const SerialPortDriver& driver, HeldPortRecord& record,
                     const PortRecord& expected);

    void OnLinkState(LinkState state) override;

private:
    void Write(const PortRecord& record);

    const SerialPortDriver& m_driver;
    HeldPortRecord& m_record;
    PortRecord m_written;
};

} // namespace kelvora
