#pragma once

#include "link/serial/ftdi_usb_devices.h"
#include "remote/port_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelvora {

// A module plugged in now, and whether a Kelvora of this user runs on it.
struct AttachedModule {
    // The USB port it is plugged into ("1-2"), which names it.
    QString Port;
    // Its serial port ("/dev/ttyUSB1"); empty while no driver made one.
    QString Node;
    // The USB product string ("Heat/Cool Module").
    QString Model;
    bool InUse = false;
    // The run name of the Kelvora on it; empty for the one without a name.
    QString RunName;
    // That Kelvora's web page ("http://127.0.0.1:8250/"); empty without one.
    QString PageUrl = {};
};

// The modules among `devices` (those with the module's serial number), in
// the order of their ports read as numbers ("1-2" before "1-10"), each with
// the running Kelvora whose record names its port or its node.
std::vector<AttachedModule> AttachedModules(const std::vector<FtdiUsbDevice>& devices,
                                            const std::vector<RunningKelvora>& running);

// The same, from udev and the records of this user's running Kelvoras (and
// the address of each one's page); none when udev cannot be reached.
std::optional<std::vector<AttachedModule>> FindAttachedModules();

// "free", "in use by NAME", or "in use (unnamed)" for a Kelvora without a
// name.
QString ModuleUse(const AttachedModule& module);

} // namespace kelvora
