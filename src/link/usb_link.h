#pragma once

#include "link/device_error.h"
#include "link/ft_driver.h"

#include <array>
#include <coroutine>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

// The program's side of the USB link: the device handle, the transmit and
// receive buffers, and one operation per driver call. Every operation returns
// what the call gave and notes a failed call as a DeviceError, which the
// exchange takes with TakeFailures(); the caller goes on either way. Nothing
// waits: a write or a read is awaited (`co_await link.ReadDeviceBuffer(9)`)
// and the event loop runs until it has ended. One instance lives for the
// whole run.
class UsbLink {
public:
    static constexpr std::size_t BufferSize = 32768;
    // Text put into or taken out of NameBuffer stops at 49 characters.
    static constexpr std::size_t NameTextLimit = 49;

    explicit UsbLink(FtDriver& driver) : m_driver(driver) {}
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // A write or read in progress, for an exchange to await: it resumes the
    // exchange from the event loop once the driver has ended it, and gives
    // the bytes moved, 0 when the call failed. Destroying it while it waits
    // (the exchange was ended) cancels the transfer.
    class [[nodiscard]] Transfer {
    public:
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;
        ~Transfer();

        bool await_ready() const noexcept { return false; }
        // False (no suspension) when the driver ended the transfer at once.
        bool await_suspend(std::coroutine_handle<> exchange);
        std::uint32_t await_resume();

    private:
        friend class UsbLink;
        enum class Direction { Write, Read };
        Transfer(UsbLink& link, Direction direction, std::uint32_t n)
            : m_link(link), m_direction(direction), m_n(n) {}
        void Ended(const FtTransferEnd& end);

        UsbLink& m_link;
        Direction m_direction;
        std::uint32_t m_n;
        FT_HANDLE m_handle = 0;
        bool m_inProgress = false;
        FtTransferEnd m_end;
        std::coroutine_handle<> m_exchange;
    };

    FT_HANDLE DeviceHandle = 0;
    // A write sends the first n bytes of TxBuffer; a read fills RxBuffer from
    // its start and leaves the bytes after what it delivered as they were.
    std::array<std::uint8_t, BufferSize> TxBuffer{};
    std::array<std::uint8_t, BufferSize> RxBuffer{};
    std::uint32_t RxQueueCount = 0;
    std::uint32_t DeviceCount = 0;
    std::array<char, FT_MAX_STRING> NameBuffer{};
    std::string DeviceDescription;

    // Kept port settings, applied by the Set... operations.
    std::uint32_t BaudRate = 9600;
    std::uint8_t WordLength = FT_BITS_8;
    std::uint8_t StopBits = FT_STOP_BITS_1;
    std::uint8_t Parity = FT_PARITY_NONE;
    std::uint16_t FlowControl = FT_FLOW_NONE;
    std::uint8_t XonChar = 0x11;
    std::uint8_t XoffChar = 0x13;

    FT_STATUS GetFTDeviceCount();
    FT_STATUS GetFTDeviceDescription(std::uint32_t index);
    FT_STATUS Open_USB_Device_By_Serial_Number(const std::string& serial);
    FT_STATUS PurgeDeviceTx();
    FT_STATUS PurgeDeviceRx();
    FT_STATUS SetDeviceBaudRate();
    FT_STATUS SetDeviceDataCharacteristics();
    FT_STATUS SetDeviceFlowControl();
    FT_STATUS SetDeviceTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    FT_STATUS GetDeviceQueueStatus();
    // Awaited; they give the bytes moved, which is 0 when the call failed.
    Transfer WriteDeviceBuffer(std::uint32_t n) {
        return Transfer(*this, Transfer::Direction::Write, n);
    }
    Transfer ReadDeviceBuffer(std::uint32_t n) {
        return Transfer(*this, Transfer::Direction::Read, n);
    }

    // Lets the handle go so the module can be opened again after it came
    // back. Not noted as a failure: the handle may belong to a device that
    // has gone.
    FT_STATUS CloseDevice();
    // The device behind the handle has gone for good (unplugged): every call
    // on the handle fails until it is closed.
    bool DeviceGone() const { return DeviceHandle != 0 && m_driver.DeviceGone(); }

    // The calls that failed since the last time, in order.
    std::vector<DeviceError> TakeFailures();

    // Puts text at the start of TxBuffer (no terminator).
    void PutTx(const std::string& text);

private:
    FT_STATUS Checked(FT_STATUS status, const char* operation);
    std::string NameText() const;

    FtDriver& m_driver;
    std::vector<DeviceError> m_failures;
};

} // namespace kelvora
