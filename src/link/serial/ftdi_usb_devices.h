#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// An FTDI USB device as udev sees it: its sysfs strings and, when the kernel's
// ftdi_sio driver is bound to it, the serial port it made.
struct FtdiUsbDevice {
    std::string SysPath;
    // The USB strings exactly as the device reports them ("Heat/Cool Module").
    std::string Product;
    std::string SerialNumber;
    std::string ProductId;
    // "/dev/ttyUSB0"; empty when no tty hangs below the device.
    std::string TtyNode;
};

// The attached FTDI USB devices (vendor 0403), ordered by syspath so an index
// names the same device from one listing to the next. Nothing when udev
// itself cannot be reached.
std::optional<std::vector<FtdiUsbDevice>> ListFtdiUsbDevices();

} // namespace kelvora
