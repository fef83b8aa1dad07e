/*
 * Lists the attached FTDI USB devices through udev, each with its tty, and finds the one a port
 * path belongs to. ListFtdiUsbDevices scans the usb subsystem, keeps whole devices and has
 * TtyNodeBelow look up the port of each. DeviceWithTty searches such a list with SameNode, which
 * puts both paths through NodePath before comparing them. No state is kept between calls, so a
 * list shows the moment it was made.
 */
#include "link/serial/ftdi_usb_devices.h"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace kelvora {

namespace {

constexpr char FtdiVendorId[] = "0403";

// One deleter for three udev types, the overload chosen by the pointer's type. A unique_ptr does
// not call it on null, so a failed creation needs no cleanup.
struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using DevicePtr = std::unique_ptr<udev_device, UdevUnref>;

// udev gives null for an attribute the device lacks, and a std::string must not be built from
// null.
std::string Text(const char* value) {
    return value != nullptr ? std::string(value) : std::string();
}

// The syspaths an enumeration found, in the order udev gave them.
std::vector<std::string> SysPaths(udev_enumerate* enumerate) {
    std::vector<std::string> paths;
    if (udev_enumerate_scan_devices(enumerate) < 0)
        return paths;
    udev_list_entry* entry = nullptr;
    // The entries belong to the enumeration, so the names are copied to outlive it.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
        paths.push_back(Text(udev_list_entry_get_name(entry)));
    }
    return paths;
}

// The first tty (by syspath) below the USB device: interface 0's port on a
// chip with several.
std::string TtyNodeBelow(udev* context, udev_device* usbDevice) {
    const EnumeratePtr enumerate(udev_enumerate_new(context));
    if (!enumerate)
        return {};
    udev_enumerate_add_match_subsystem(enumerate.get(), "tty");
    // The match covers the whole tree below the USB device, so a tty that hangs under one of its
    // interfaces is found too.
    udev_enumerate_add_match_parent(enumerate.get(), usbDevice);
    std::vector<std::string> paths = SysPaths(enumerate.get());
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        const DevicePtr tty(udev_device_new_from_syspath(context, path.c_str()));
        // The lookup gives null if the tty went away after the scan, and a tty without a device
        // node cannot be opened; either way the next one is tried.
        if (tty && udev_device_get_devnode(tty.get()) != nullptr)
            return Text(udev_device_get_devnode(tty.get()));
    }
    return {};
}

} // namespace

std::optional<std::vector<FtdiUsbDevice>> ListFtdiUsbDevices() {
    const UdevPtr context(udev_new());
    if (!context)
        return std::nullopt;
    const EnumeratePtr enumerate(udev_enumerate_new(context.get()));
    if (!enumerate)
        return std::nullopt;
    udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
    udev_enumerate_add_match_sysattr(enumerate.get(), "idVendor", FtdiVendorId);

    std::vector<FtdiUsbDevice> devices;
    for (const std::string& path : SysPaths(enumerate.get())) {
        const DevicePtr device(udev_device_new_from_syspath(context.get(), path.c_str()));
        // Interfaces of the device match the vendor too; only the device counts.
        if (!device || Text(udev_device_get_devtype(device.get())) != "usb_device")
            continue;
        devices.push_back({
            path,
            Text(udev_device_get_sysname(device.get())),
            Text(udev_device_get_sysattr_value(device.get(), "product")),
            Text(udev_device_get_sysattr_value(device.get(), "serial")),
            Text(udev_device_get_sysattr_value(device.get(), "idProduct")),
            TtyNodeBelow(context.get(), device.get()),
        });
    }
    std::sort(devices.begin(), devices.end(),
              [](const FtdiUsbDevice& a, const FtdiUsbDevice& b) { return a.SysPath < b.SysPath; });
    return devices;
}

// An empty path stays empty instead of turning into "/dev/".
std::string NodePath(const std::string& path) {
    return path.empty() || path.find('/') != std::string::npos ? path : "/dev/" + path;
}

bool SameNode(const std::string& a, const std::string& b) {
    const std::string first = NodePath(a);
    const std::string second = NodePath(b);
    // The same file once symlinks are followed. Compared by what stat()
    // finds rather than by resolved path names, which holds under umockdev
    // too (its realpath() corrupts memory).
    struct stat one {};
    struct stat other {};
    // With either node missing only the names are left to compare: "ttyUSB0" and "/dev/ttyUSB0"
    // still match when unplugged, but a symlink and its tty do not.
    if (::stat(first.c_str(), &one) != 0 || ::stat(second.c_str(), &other) != 0)
        return first == second;
    // Inode numbers are unique only within one file system, so the device number must match as
    // well.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The result points into `devices` and holds only while that vector lives and is not changed.
const FtdiUsbDevice* DeviceWithTty(const std::vector<FtdiUsbDevice>& devices,
                                   const std::string& path) {
    if (path.empty())
        return nullptr;
    for (const FtdiUsbDevice& device : devices)
        if (!device.TtyNode.empty() && SameNode(device.TtyNode, path))
            return &device;
    return nullptr;
}

} // namespace kelvora
