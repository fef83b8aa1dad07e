#pragma once

#include "link/ft_driver.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSerialPort;
class QSocketNotifier;

namespace kelvora {

struct FtdiUsbDevice;

// Which module a driver opens. Both empty: the first USB device that answers
// to the serial number or description FT_OpenEx is given.
struct SerialPortChoice {
    // The serial device at this path (other adapters, udev symlinks, tests),
    // whatever serial number or description FT_OpenEx is given.
    std::string Path;
    // The module on this USB port ("1-2"), as the listing names it.
    std::string UsbPort;
    // What a Path with no USB device behind it (a pseudo-terminal) is listed
    // as: the model the user named for it. Empty: nothing is listed, so no
    // model is named.
    std::string PathProduct;
};

// The port a driver last opened: its node ("/dev/ttyUSB1", or the path it
// was given) and the USB port of the module behind it, when there is one.
struct OpenedPort {
    std::string Node;
    std::string UsbPort;
};

// The driver backend for a real module on Linux: the kernel's FTDI serial
// driver (ftdi_sio) gives each FTDI chip a tty, which this opens with
// QSerialPort. The USB devices are listed through udev, so the description is
// the device's own product string.
//
// All calls run on the caller's thread, which runs a Qt event loop, and none
// of them blocks. A write or a read that cannot end at once waits on that
// loop: for the port's readyRead, for a notifier on the descriptor that says
// it takes more, and for a timer at its timeout (0: do not wait), so a
// silent module stalls nothing. Its end is told from the loop. The driver
// must outlive whoever started a transfer.
class SerialPortDriver final : public FtDriver {
public:
    // With a port path, FT_OpenEx opens that path whatever serial number or
    // description it is given (other adapters, udev symlinks, tests).
    explicit SerialPortDriver(std::string portOverride = {});
    // The listing (count, descriptions) then holds only the chosen module:
    // the one on the USB port, or the one whose tty the path is, so the model
    // is named after the module that opens. A path with no USB device behind
    // it (a pseudo-terminal) lists only its PathProduct, if any: never
    // another module, whose model it need not have.
    explicit SerialPortDriver(SerialPortChoice choice);
    ~SerialPortDriver() override;
    SerialPortDriver(const SerialPortDriver&) = delete;
    SerialPortDriver& operator=(const SerialPortDriver&) = delete;

    FT_STATUS FT_OpenEx(const char* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) override;
    FT_STATUS FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                std::uint8_t xoff) override;
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t wordLength, std::uint8_t stopBits,
                                        std::uint8_t parity) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) override;
    FT_STATUS FT_Purge(FT_HANDLE h, std::uint32_t mask) override;
    FT_STATUS FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) override;
    FT_STATUS FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rxBytes) override;
    // serial_port_transfers.cpp
    void FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n, FtTransferDone done) override;
    void FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) override;
    void CancelTransfer(FT_HANDLE h) override;
    FT_STATUS FT_Close(FT_HANDLE h) override;
    bool DeviceGone() const override;

    std::string TakeErrorDetail() override;

    // Empty before the first successful FT_OpenEx.
    const OpenedPort& Opened() const { return m_opened; }

    // Says which Kelvora run holds the port at a path ("" for one without
    // a name), none when no Kelvora does: for the detail of a port in use,
    // beside the PID of the process that has it.
    using RunHolding = std::function<std::optional<std::string>(const std::string& path)>;
    void SetRunHolding(RunHolding holding) { m_runHolding = std::move(holding); }

protected:
    FT_STATUS ListDeviceCount(std::uint32_t& count) override;
    FT_STATUS ListDeviceString(std::uint32_t index, bool bySerialNumber,
                               std::string& text) override;

private:
    // A write or read in progress.
    struct Transfer {
        bool Reading = false;
        std::uint8_t* Into = nullptr;
        const std::uint8_t* From = nullptr;
        std::uint32_t Total = 0;
        std::uint32_t Moved = 0;
        FtTransferDone Done;
    };

    // FT_OK when `h` is the open handle and the port is still there.
    FT_STATUS Ready(FT_HANDLE h);
    // The tty has hung up (unplugged, pty master closed): it stays so.
    bool HungUp() const;
    // For the event loop, where Qt's notifier meets a hang-up first.
    void CloseIfHungUp();
    FT_STATUS OpenPath(const std::string& path, const std::string& device, FT_HANDLE* pHandle);
    // Who has the port at `path`, for the detail; empty when nothing tells.
    std::string HolderOf(const std::string& path) const;
    // The USB devices the listing shows: see the constructor.
    std::optional<std::vector<FtdiUsbDevice>> ListedDevices() const;
    // Moves what the kernel has received into the port's buffer, without
    // waiting.
    FT_STATUS PullIn();
    // serial_port_transfers.cpp: what the port gives or takes now, and the
    // status for it; the transfer ends there or waits for more.
    FT_STATUS TakeWhatCame(bool pullIn);
    FT_STATUS WriteWhatGoes();
    bool TransferComplete() const { return m_transfer && m_transfer->Moved == m_transfer->Total; }
    // Waits on the event loop for more, at most `timeoutMs`.
    void WaitForPort(std::uint32_t timeoutMs);
    void OnReadyRead();
    void OnWritable();
    void OnDeadline();
    // Ends the transfer in progress, if any: from inside the call that
    // started it (at once), or from the event loop (later).
    void EndNow(FT_STATUS status);
    void EndLater(FT_STATUS status);
    FtTransferEnd TakeEnd(FT_STATUS status, FtTransferDone& done);
    void StopWaiting();
    // The write notifier goes with the descriptor it watches.
    void ForgetWritable();
    // The status for the port's current error, which it then forgets.
    FT_STATUS PortFailure();
    // The port has gone for good: close it and fail every later call.
    FT_STATUS Vanished();

    SerialPortChoice m_choice;
    OpenedPort m_opened;
    std::unique_ptr<QSerialPort> m_port;
    FT_HANDLE m_handle = 0;
    FT_HANDLE m_lastHandle = 0;
    bool m_gone = false;
    // The open port as the user knows it, for error details.
    std::string m_device;
    std::uint32_t m_readTimeoutMs = 0;
    std::uint32_t m_writeTimeoutMs = 0;
    std::string m_detail;
    RunHolding m_runHolding;

    std::optional<Transfer> m_transfer;
    // The transfer waits for the port (between WaitForPort and its end).
    bool m_waiting = false;
    QTimer m_deadline;
    // Says when the descriptor takes more, while a write waits; made for the
    // open port when first needed.
    QSocketNotifier* m_writable = nullptr;
    // The end told later, until it is told or cancelled; 0 for none.
    std::uint64_t m_endDue = 0;
    std::uint64_t m_lastEnd = 0;
};

} // namespace kelvora
