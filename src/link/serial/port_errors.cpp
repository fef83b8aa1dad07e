/*
 * Maps Qt's serial port errors to driver status codes and builds the sentences a user reads when a
 * port cannot be opened or has gone. The functions share no state and return text or a status
 * only, so the caller picks the builder that fits the failure and reports the status itself.
 */
#include "link/serial/port_errors.h"

namespace kelvora {

namespace {
constexpr char RuleFix[] =
    "Install the udev rule (60-kelvora.rules from packaging/ into /etc/udev/rules.d, then plug "
    "the module in again), or join the dialout group (sudo usermod -aG dialout $USER) and log "
    "in again.";
} // namespace

FT_STATUS StatusFor(QSerialPort::SerialPortError error) {
    switch (error) {
    // The driver's PortFailure turns this FT_OK into FT_IO_ERROR, since it is asked only after a
    // call has failed.
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError: // a wait that ended empty-handed is not a failure
        return FT_OK;
    case QSerialPort::DeviceNotFoundError:
        return FT_DEVICE_NOT_FOUND;
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return FT_DEVICE_NOT_OPENED;
    case QSerialPort::NotOpenError:
        return FT_INVALID_HANDLE;
    case QSerialPort::UnsupportedOperationError:
        return FT_INVALID_PARAMETER;
    // Qt files EAGAIN and EIO alike under ResourceError, so it does not by
    // itself mean the device has gone; the driver looks for the hang-up.
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        return FT_IO_ERROR;
    }
    // Reached only by a value that matches no case; without a default label, compilers can warn
    // when an enumerator is left out.
    return FT_IO_ERROR;
}

std::string PermissionDeniedDetail(const std::string& device, const std::string& reason) {
    return "Cannot open " + device + ": " + reason + ". " + RuleFix;
}

std::string PortBusyDetail(const std::string& device, const std::string& reason,
                           const std::string& holder) {
    // The parentheses keep the choice to the middle clause, as + binds tighter than ?:. With
    // holder "PID 4242" it reads "the port is in use by PID 4242".
    return "Cannot open " + device + ": " + reason + "; " +
           (holder.empty() ? "another program has the port" : "the port is in use by " + holder) +
           ". Close that program and try again.";
}

std::string MissingPortDetail(const std::string& device, const std::string& reason) {
    return "Cannot open " + device + ": " + reason +
           ". Check that the module is plugged in and that the port path is right.";
}

std::string OtherOpenFailureDetail(const std::string& device, const std::string& reason) {
    return "Cannot open " + device + ": " + reason + ".";
}

// ProductId follows the vendor ID in the command, so "6001" gives "echo 0403 6001".
std::string UnboundDriverDetail(const FtdiUsbDevice& device) {
    return "USB device " + device.SerialNumber + " (" + device.Product +
           ") has no serial port: the ftdi_sio kernel driver is not bound to it. Load and bind "
           "it (sudo modprobe ftdi_sio; echo 0403 " +
           device.ProductId +
           " | sudo tee /sys/bus/usb-serial/drivers/ftdi_sio/new_id), then plug the module in "
           "again.";
}

std::string VanishedDetail(const std::string& device) {
    return "The module on " + device +
           " has gone (unplugged or switched off). Kelvora will carry on when it is plugged in "
           "again.";
}

} // namespace kelvora
