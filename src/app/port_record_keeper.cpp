/*
 * Writes the expected port once, on construction, then compares the driver's opened port with the
 * last record written when a start-up ends.
 */
#include "app/port_record_keeper.h"

#include "link/serial/ftdi_usb_devices.h"
#include "remote/remote_log.h"

namespace kelvora {

PortRecordKeeper::PortRecordKeeper(const SerialPortDriver& driver, HeldPortRecord& record,
                                   const PortRecord& expected)
    : m_driver(driver), m_record(record) {
    Write(expected);
}

void PortRecordKeeper::OnLinkState(LinkState state) {
    // The states a start-up ends in with the port open.
    if (state != LinkState::Running && state != LinkState::NotResponding &&
        state != LinkState::StartUpFailed)
        return;
    const OpenedPort& opened = m_driver.Opened();
    const PortRecord now{opened.UsbPort, NodePath(opened.Node)};
    // An empty node means there is no opened port to record.
    if (!opened.Node.empty() && now != m_written)
        Write(now);
}

void PortRecordKeeper::Write(const PortRecord& record) {
    if (const QString error = m_record.Write(record); !error.isEmpty()) {
        qCWarning(RemoteLog).noquote() << error;
        return;
    }
    // Set only after a successful write, so a failed record is tried again at the next such state.
    m_written = record;
}

} // namespace kelvora
