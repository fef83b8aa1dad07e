#pragma once

#include "link/module_watch.h"
#include "link/serial/queued_callback.h"

#include <memory>
#include <string>

class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

namespace kelvora {

// Wakes the caller when the module's tty is added again: listens to udev's
// events (sent after udev's rules have run, so the node already has its
// permissions and symlinks) for the tty of a USB device with the module's
// serial number (on the given USB port, when one is). The monitor's socket sits on the event loop;
// waiting costs nothing. Without udev, Start logs one line and the watch stays quiet.
class UdevModuleWatch final : public ModuleWatch {
public:
    // `serialNumber`: the USB serial number of the module ("S9040401");
    // `usbPort`, when not empty: only the module on that USB port ("1-2").
    explicit UdevModuleWatch(std::string serialNumber, std::string usbPort = {});
    ~UdevModuleWatch() override;
    UdevModuleWatch(const UdevModuleWatch&) = delete;
    UdevModuleWatch& operator=(const UdevModuleWatch&) = delete;

    void Start(std::function<void()> maybeBack) override;
    void Stop() override;

private:
    // Takes every waiting event, so none is left to wake the notifier again.
    void ReceiveEvents();
    bool IsModuleAdded(udev_device* device) const;

    std::string m_serialNumber;
    std::string m_usbPort;
    QueuedCallback m_maybeBack;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kelvora
