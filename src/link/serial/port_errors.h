#pragma once

#include "link/ft_status.h"
#include "link/serial/ftdi_usb_devices.h"

#include <QSerialPort>

#include <string>

namespace kelvora {

// The driver status nearest to what the port reported.
FT_STATUS StatusFor(QSerialPort::SerialPortError error);

// The second line of the user's error box when an open fails for a reason the
// user can fix. `device` names the port ("/dev/ttyUSB0 (USB serial S9040401)")
// and `reason` is the system's text.
std::string PermissionDeniedDetail(const std::string& device, const std::string& reason);
// `holder` says who has the port ("Kelvora run bath-2 (PID 4242)"); empty
// when nothing tells.
std::string PortBusyDetail(const std::string& device, const std::string& reason,
                           const std::string& holder);
std::string MissingPortDetail(const std::string& device, const std::string& reason);
std::string OtherOpenFailureDetail(const std::string& device, const std::string& reason);
// An FTDI device with no tty below it: ftdi_sio is not loaded or does not
// know the product ID.
std::string UnboundDriverDetail(const FtdiUsbDevice& device);
// The port went away while open; the program waits for it to come back.
std::string VanishedDetail(const std::string& device);

} // namespace kelvora
