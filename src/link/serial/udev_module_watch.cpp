#include "link/serial/udev_module_watch.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace kelvora {

namespace {

Q_LOGGING_CATEGORY(LinkLog, "kelvora.link", QtInfoMsg)

std::string_view Text(const char* value) {
    return value != nullptr ? std::string_view(value) : std::string_view();
}

} // namespace

UdevModuleWatch::UdevModuleWatch(std::string serialNumber, std::string usbPort)
    : m_serialNumber(std::move(serialNumber)), m_usbPort(std::move(usbPort)) {}

UdevModuleWatch::~UdevModuleWatch() {
    Stop();
}

void UdevModuleWatch::Start(std::function<void()> maybeBack) {
    Stop();
    m_maybeBack.Arm(std::move(maybeBack));

    m_udev = udev_new();
    if (m_udev != nullptr)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // Only ttys reach this process; the kernel drops the rest (socket filter).
    if (m_monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        const int error = errno;
        qCWarning(LinkLog).noquote()
            << "No udev monitor (" << std::strerror(error)
            << "): a module plugged in again will not be noticed by itself";
        Stop();
        return;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { ReceiveEvents(); });
}

void UdevModuleWatch::Stop() {
    m_maybeBack.Disarm();
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_notifier.reset();
    if (m_monitor != nullptr)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev != nullptr)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevModuleWatch::ReceiveEvents() {
    // The socket does not block: this ends when no event is left.
    for (;;) {
        errno = 0;
        udev_device* const device = udev_monitor_receive_device(m_monitor);
        if (device == nullptr) {
            // The socket overflowed and events were lost: one of them may
            // have been the module's, and a wake too many costs only one
            // attempt to open it.
            if (errno == ENOBUFS)
                m_maybeBack.Post();
            return;
        }
        if (IsModuleAdded(device))
            m_maybeBack.Post();
        udev_device_unref(device);
    }
}

bool UdevModuleWatch::IsModuleAdded(udev_device* device) const {
    if (Text(udev_device_get_action(device)) != "add")
        return false;
    // Owned by the tty's device: not to be unreferenced here.
    udev_device* const usb =
        udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    return usb != nullptr && Text(udev_device_get_sysattr_value(usb, "serial")) == m_serialNumber &&
           (m_usbPort.empty() || Text(udev_device_get_sysname(usb)) == m_usbPort);
}

} // namespace kelvora
