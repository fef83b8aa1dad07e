#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// An FTDI USB device as udev sees it: its sysfs strings and, when the kernel's
// ftdi_sio driver is bound to it, the serial port it made.
struct FtdiUsbDevice {
    std::string SysPath;
    // The USB device's kernel name, which names the port it is plugged into:
    // "1-2" (bus 1, port 2), "1-2.3" (port 3 of a hub in port 2).
    std::string Port;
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

// `path` as Qt SerialPort opens it: a bare name is a node in /dev
// ("ttyUSB0" is "/dev/ttyUSB0").
std::string NodePath(const std::string& path);

// Whether two paths lead to the same node (a udev symlink and its tty);
// paths that lead nowhere only when they are the same path.
bool SameNode(const std::string& a, const std::string& b);

// The device whose tty `path` is, or leads to (a udev symlink such as
// /dev/kelvora-1-2); null when it is none of them (a pseudo-terminal).
const FtdiUsbDevice* DeviceWithTty(const std::vector<FtdiUsbDevice>& devices,
                                   const std::string& path);

} // namespace kelvora
