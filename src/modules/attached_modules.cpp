/*
 * Finds the modules plugged in and the running Kelvora that holds each. Devices and run records
 * are gathered first, then matched and sorted by a function that works on its arguments alone, and
 * last the page address is looked up for the modules in use.
 */
#include "modules/attached_modules.h"

#include "controller/product.h"
#include "remote/control_socket_path.h"
#include "web/http_url_record.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <string>

namespace kelvora {

namespace {

// The numbers of a port's name in order: "1-2.3" is {1, 2, 3}.
std::vector<int> PortNumbers(const QString& port) {
    // Vectors compare number by number, so {1, 2} comes before {1, 10} and also before {1, 2, 3}.
    // A part that is no number counts as 0.
    std::vector<int> numbers;
    for (const QString& part : port.split(QRegularExpression(QStringLiteral("[-.]"))))
        numbers.push_back(part.toInt());
    return numbers;
}

bool Holds(const RunningKelvora& run, const FtdiUsbDevice& device,
           const std::vector<FtdiUsbDevice>& devices) {
    // A recorded USB port settles the matter alone; the node is looked at only when the record
    // names no port.
    if (!run.Port.UsbPort.empty())
        return run.Port.UsbPort == device.Port;
    // Compares addresses, so `device` must be an element of `devices` itself and not a copy.
    return DeviceWithTty(devices, run.Port.Node) == &device;
}

} // namespace

std::vector<AttachedModule> AttachedModules(const std::vector<FtdiUsbDevice>& devices,
                                            const std::vector<RunningKelvora>& running) {
    std::vector<AttachedModule> modules;
    for (const FtdiUsbDevice& device : devices) {
        if (device.SerialNumber != ModuleSerialNumber)
            continue;
        AttachedModule module;
        module.Port = QString::fromStdString(device.Port);
        module.Node = QString::fromStdString(device.TtyNode);
        module.Model = QString::fromStdString(device.Product);
        // If several records fit one device, the first in `running` gives the name.
        const auto run = std::find_if(running.begin(), running.end(), [&](const RunningKelvora& r) {
            return Holds(r, device, devices);
        });
        if (run != running.end()) {
            module.InUse = true;
            // May be empty for a run without a name, so InUse, not this, tells whether the module
            // is taken.
            module.RunName = run->Name;
        }
        modules.push_back(std::move(module));
    }
    std::stable_sort(modules.begin(), modules.end(),
                     [](const AttachedModule& a, const AttachedModule& b) {
                         return PortNumbers(a.Port) < PortNumbers(b.Port);
                     });
    return modules;
}

std::optional<std::vector<AttachedModule>> FindAttachedModules() {
    const auto devices = ListFtdiUsbDevices();
    // No answer from the device listing is kept apart from an empty list, which means that nothing
    // is plugged in.
    if (!devices)
        return std::nullopt;
    // Runs are looked for in the directory of this control socket. Without a path there are none
    // to match, and every module comes out as free.
    const ControlSocketPath socket = LocateControlSocket();
    const std::vector<RunningKelvora> running =
        socket.Path.isEmpty() ? std::vector<RunningKelvora>()
                              : FindRunningKelvoras(QFileInfo(socket.Path).absolutePath());
    std::vector<AttachedModule> modules = AttachedModules(*devices, running);
    for (AttachedModule& module : modules)
        if (module.InUse)
            module.PageUrl =
                ReadHttpUrlRecord(HttpUrlRecordPath(LocateControlSocket(module.RunName).Path))
                    .value_or(QString());
    return modules;
}

QString ModuleUse(const AttachedModule& module) {
    if (!module.InUse)
        return QStringLiteral("free");
    if (module.RunName.isEmpty())
        return QStringLiteral("in use (unnamed)");
    return QStringLiteral("in use by %1").arg(module.RunName);
}

} // namespace kelvora
