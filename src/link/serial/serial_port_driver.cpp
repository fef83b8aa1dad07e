#include "link/serial/serial_port_driver.h"

#include "link/serial/ftdi_usb_devices.h"
#include "link/serial/port_errors.h"
#include "link/serial/port_holder.h"
#include "link/serial/port_settings.h"

#include <QMetaObject>
#include <QSerialPort>
#include <QSocketNotifier>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvora {

namespace {

// Handles count up from here, so a handle from an earlier open is refused.
constexpr FT_HANDLE FirstHandle = 0x5E10;

// A hung-up tty (unplugged USB, closed pty master) reports these for good.
constexpr short GoneEvents = POLLHUP | POLLERR | POLLNVAL;

// One poll of the port's descriptor that does not wait: the events seen, 0
// for none, -1 on a failed poll. A signal can interrupt even this; it is
// asked again.
int PollNow(int fd, short events) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, 0);
        if (ready >= 0)
            return ready > 0 ? static_cast<int>(entry.revents) : 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

SerialPortDriver::SerialPortDriver(std::string portOverride)
    : SerialPortDriver(SerialPortChoice{std::move(portOverride), {}, {}}) {}

SerialPortDriver::SerialPortDriver(SerialPortChoice choice)
    : m_choice(std::move(choice)), m_port(std::make_unique<QSerialPort>()) {
    // When the program's event loop runs between calls, Qt's own read notifier
    // may meet the hang-up first and, depending on the stale errno it sees,
    // keep firing. Closing the port there stops that; the close is queued so
    // it does not happen inside Qt's notifier.
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, m_port.get(),
                     [this](QSerialPort::SerialPortError error) {
                         if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
                             QMetaObject::invokeMethod(
                                 m_port.get(), [this] { CloseIfHungUp(); }, Qt::QueuedConnection);
                     });
    // A read that waits goes on when the port's own notifier has brought
    // more, and ends at its timeout.
    QObject::connect(m_port.get(), &QSerialPort::readyRead, m_port.get(),
                     [this] { OnReadyRead(); });
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] { OnDeadline(); });
}

SerialPortDriver::~SerialPortDriver() = default;

std::string SerialPortDriver::TakeErrorDetail() {
    return std::exchange(m_detail, {});
}

std::optional<std::vector<FtdiUsbDevice>> SerialPortDriver::ListedDevices() const {
    auto devices = ListFtdiUsbDevices();
    if (!devices)
        return devices;
    if (!m_choice.UsbPort.empty()) {
        std::erase_if(*devices,
                      [this](const FtdiUsbDevice& d) { return d.Port != m_choice.UsbPort; });
    } else if (!m_choice.Path.empty()) {
        if (const FtdiUsbDevice* behind = DeviceWithTty(*devices, m_choice.Path))
            return std::vector<FtdiUsbDevice>{*behind};
        // Nothing USB behind the path: only the name given for it.
        std::vector<FtdiUsbDevice> named;
        if (!m_choice.PathProduct.empty()) {
            named.emplace_back();
            named.back().Product = m_choice.PathProduct;
        }
        return named;
    }
    return devices;
}

FT_STATUS SerialPortDriver::ListDeviceCount(std::uint32_t& count) {
    const auto devices = ListedDevices();
    if (!devices)
        return FT_INSUFFICIENT_RESOURCES;
    count = static_cast<std::uint32_t>(devices->size());
    return FT_OK;
}

FT_STATUS SerialPortDriver::ListDeviceString(std::uint32_t index, bool bySerialNumber,
                                             std::string& text) {
    const auto devices = ListedDevices();
    if (!devices)
        return FT_INSUFFICIENT_RESOURCES;
    if (index >= devices->size())
        return FT_DEVICE_NOT_FOUND;
    const FtdiUsbDevice& device = (*devices)[index];
    text = bySerialNumber ? device.SerialNumber : device.Product;
    return FT_OK;
}

FT_STATUS SerialPortDriver::FT_OpenEx(const char* pvArg1, std::uint32_t dwFlags,
                                      FT_HANDLE* pHandle) {
    m_detail.clear();
    if (pvArg1 == nullptr || pHandle == nullptr ||
        (dwFlags != FT_OPEN_BY_SERIAL_NUMBER && dwFlags != FT_OPEN_BY_DESCRIPTION))
        return FT_INVALID_PARAMETER;
    // One module, one handle; a port that vanished may be opened again.
    if (m_handle != 0 && !m_gone)
        return FT_DEVICE_NOT_OPENED;

    if (!m_choice.Path.empty())
        return OpenPath(m_choice.Path, m_choice.Path, pHandle);

    const auto devices = ListedDevices();
    if (!devices)
        return FT_INSUFFICIENT_RESOURCES;
    const std::string key = pvArg1;
    const auto match = std::find_if(devices->begin(), devices->end(), [&](const FtdiUsbDevice& d) {
        return (dwFlags == FT_OPEN_BY_SERIAL_NUMBER ? d.SerialNumber : d.Product) == key;
    });
    if (match == devices->end())
        return FT_DEVICE_NOT_FOUND;
    if (match->TtyNode.empty()) {
        m_detail = UnboundDriverDetail(*match);
        return FT_DEVICE_NOT_OPENED;
    }
    const std::string device = m_choice.UsbPort.empty()
                                   ? match->TtyNode + " (USB serial " + match->SerialNumber + ")"
                                   : match->TtyNode + " (USB port " + match->Port + ")";
    return OpenPath(match->TtyNode, device, pHandle);
}

FT_STATUS SerialPortDriver::OpenPath(const std::string& path, const std::string& device,
                                     FT_HANDLE* pHandle) {
    ForgetWritable();
    if (m_port->isOpen())
        m_port->close();
    m_port->setPortName(QString::fromStdString(path));
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        const std::string reason = m_port->errorString().toStdString();
        m_port->clearError();
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            m_detail = MissingPortDetail(device, reason);
            return FT_DEVICE_NOT_FOUND;
        case QSerialPort::PermissionError:
            // Qt says "permission" both for a node the user may not open and
            // for a port another program holds (busy, or its lock file).
            if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
                m_detail = PermissionDeniedDetail(device, std::strerror(EACCES));
            } else {
                m_detail = PortBusyDetail(device, reason, HolderOf(path));
            }
            return FT_DEVICE_NOT_OPENED;
        default:
            m_detail = OtherOpenFailureDetail(device, reason);
            return FT_DEVICE_NOT_OPENED;
        }
    }
    // Open succeeded; an optional ioctl on the way (exclusive mode) may have
    // failed harmlessly and left its error behind.
    m_port->clearError();
    m_gone = false;
    m_device = device;
    m_opened = {path, {}};
    if (const auto devices = ListFtdiUsbDevices())
        if (const FtdiUsbDevice* behind = DeviceWithTty(*devices, path))
            m_opened.UsbPort = behind->Port;
    // A new handle starts as the first one did, whatever the last one was set to.
    m_readTimeoutMs = 0;
    m_writeTimeoutMs = 0;
    m_handle = m_lastHandle = (m_lastHandle == 0 ? FirstHandle : m_lastHandle + 1);
    *pHandle = m_handle;
    return FT_OK;
}

std::string SerialPortDriver::HolderOf(const std::string& path) const {
    const std::optional<PortHolder> holder = FindPortHolder(path);
    const std::string pid = holder ? "PID " + std::to_string(holder->Pid) : std::string();
    if (m_runHolding)
        if (const std::optional<std::string> run = m_runHolding(path))
            return (run->empty() ? "another Kelvora" : "Kelvora run " + *run) +
                   (holder ? " (" + pid + ")" : "");
    if (!holder)
        return {};
    return holder->Program.empty() ? pid : pid + " (" + holder->Program + ")";
}

FT_STATUS SerialPortDriver::Ready(FT_HANDLE h) {
    if (h == 0 || h != m_handle)
        return FT_INVALID_HANDLE;
    if (m_gone)
        return FT_DEVICE_NOT_FOUND;
    return HungUp() ? Vanished() : FT_OK;
}

bool SerialPortDriver::HungUp() const {
    const int events = PollNow(m_port->handle(), POLLIN);
    return events < 0 || (events & GoneEvents) != 0;
}

void SerialPortDriver::CloseIfHungUp() {
    if (m_port->isOpen() && !m_gone && HungUp())
        EndLater(Vanished());
}

FT_STATUS SerialPortDriver::Vanished() {
    m_gone = true;
    StopWaiting();
    ForgetWritable();
    m_port->close();
    m_port->clearError();
    m_detail = VanishedDetail(m_device);
    return FT_DEVICE_NOT_FOUND;
}

FT_STATUS SerialPortDriver::PortFailure() {
    const QSerialPort::SerialPortError error = m_port->error();
    m_port->clearError();
    // Whatever Qt made of it, a hung-up tty means the module has gone.
    if (HungUp())
        return Vanished();
    const FT_STATUS status = StatusFor(error);
    return status == FT_OK ? FT_IO_ERROR : status;
}

FT_STATUS SerialPortDriver::PullIn() {
    const int events = PollNow(m_port->handle(), POLLIN);
    if (events < 0 || (events & GoneEvents))
        return Vanished();
    if ((events & POLLIN) == 0)
        return FT_OK;
    // Qt reads what is there into its buffer, where the counts and reads
    // look. A wait that found nothing after all is not a failure, nor is a
    // read that met EAGAIN (Qt's ResourceError); a real loss shows as a
    // hang-up.
    if (!m_port->waitForReadyRead(0)) {
        const QSerialPort::SerialPortError error = m_port->error();
        if (error != QSerialPort::TimeoutError && error != QSerialPort::ResourceError &&
            error != QSerialPort::NoError)
            return PortFailure();
    }
    m_port->clearError();
    return FT_OK;
}

FT_STATUS SerialPortDriver::FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                              std::uint8_t xoff) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return status;
    const auto value = FlowControlFor(flow, xon, xoff);
    if (!value)
        return FT_INVALID_PARAMETER;
    return m_port->setFlowControl(*value) ? FT_OK : PortFailure();
}

FT_STATUS SerialPortDriver::FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t wordLength,
                                                      std::uint8_t stopBits, std::uint8_t parity) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return status;
    const auto dataBits = DataBitsFor(wordLength);
    const auto stop = StopBitsFor(stopBits);
    const auto parityValue = ParityFor(parity);
    if (!dataBits || !stop || !parityValue)
        return FT_INVALID_PARAMETER;
    if (!m_port->setDataBits(*dataBits) || !m_port->setStopBits(*stop) ||
        !m_port->setParity(*parityValue))
        return PortFailure();
    return FT_OK;
}

FT_STATUS SerialPortDriver::FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return status;
    if (baud == 0 || baud > static_cast<std::uint32_t>(INT32_MAX))
        return FT_INVALID_PARAMETER;
    return m_port->setBaudRate(static_cast<qint32>(baud)) ? FT_OK : PortFailure();
}

FT_STATUS SerialPortDriver::FT_Purge(FT_HANDLE h, std::uint32_t mask) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return status;
    QSerialPort::Directions directions;
    if (mask & FT_PURGE_RX)
        directions |= QSerialPort::Input;
    if (mask & FT_PURGE_TX)
        directions |= QSerialPort::Output;
    if (directions == QSerialPort::Directions())
        return FT_INVALID_PARAMETER;
    // Drops Qt's buffer for the direction and the kernel's queue (tcflush).
    return m_port->clear(directions) ? FT_OK : PortFailure();
}

FT_STATUS SerialPortDriver::FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs,
                                           std::uint32_t writeMs) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return status;
    m_readTimeoutMs = readMs;
    m_writeTimeoutMs = writeMs;
    return FT_OK;
}

FT_STATUS SerialPortDriver::FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rxBytes) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return status;
    if (rxBytes == nullptr)
        return FT_INVALID_PARAMETER;
    if (const FT_STATUS status = PullIn(); status != FT_OK)
        return status;
    // Counted in Qt's buffer: FIONREAD is not available on every tty
    // (emulated ones in test harnesses refuse it).
    *rxBytes = static_cast<std::uint32_t>(
        std::min<qint64>(m_port->bytesAvailable(), static_cast<qint64>(UINT32_MAX)));
    return FT_OK;
}

FT_STATUS SerialPortDriver::FT_Close(FT_HANDLE h) {
    if (h == 0 || h != m_handle)
        return FT_INVALID_HANDLE;
    EndLater(FT_INVALID_HANDLE);
    ForgetWritable();
    // A vanished port was closed when it went; the handle goes either way.
    if (m_port->isOpen())
        m_port->close();
    m_port->clearError();
    m_handle = 0;
    m_gone = false;
    return FT_OK;
}

bool SerialPortDriver::DeviceGone() const {
    // Asked as well as remembered: the device may have gone since the last
    // call, and the caller asks in order to decide whether to wait for it.
    return m_handle != 0 && (m_gone || HungUp());
}

} // namespace kelvora
