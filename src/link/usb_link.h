#pragma once

#include "link/device_error.h"
#include "link/ft_driver.h"

#include <array>
#include <cstdint>
#include <string>

namespace kelvora {

// The program's side of the USB link: the device handle, the transmit and
// receive buffers, and one operation per driver call. Every operation returns
// the driver status and shows the error box for a failed call, then lets the
// caller go on. One instance lives for the whole run.
class UsbLink {
public:
    static constexpr std::size_t BufferSize = 32768;
    // Text put into or taken out of NameBuffer stops at 49 characters.
    static constexpr std::size_t NameTextLimit = 49;

    UsbLink(FtDriver& driver, ErrorBoxSink& errors) : m_driver(driver), m_errors(errors) {}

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
    // These two return the bytes moved, which is 0 when the call failed.
    std::uint32_t WriteDeviceBuffer(std::uint32_t n);
    std::uint32_t ReadDeviceBuffer(std::uint32_t n);

    // Lets the handle go so the module can be opened again after it came
    // back. Not reported: the handle may belong to a device that has gone.
    FT_STATUS CloseDevice();
    // The device behind the handle has gone for good (unplugged): every call
    // on the handle fails until it is closed.
    bool DeviceGone() const { return DeviceHandle != 0 && m_driver.DeviceGone(); }

    // Puts text at the start of TxBuffer (no terminator).
    void PutTx(const std::string& text);

private:
    FT_STATUS Checked(FT_STATUS status, const char* operation);
    std::string NameText() const;

    FtDriver& m_driver;
    ErrorBoxSink& m_errors;
};

} // namespace kelvora
