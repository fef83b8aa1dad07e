#include "link/usb_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvora {

FT_STATUS UsbLink::Checked(FT_STATUS status, const char* operation) {
    if (status != FT_OK)
        m_failures.push_back({operation, status, m_driver.TakeErrorDetail(), DeviceGone()});
    return status;
}

std::vector<DeviceError> UsbLink::TakeFailures() {
    return std::exchange(m_failures, {});
}

// Takes the characters before the first NUL, or the first 49 when none is found, so an
// unterminated name cannot run the search past the limit.
std::string UsbLink::NameText() const {
    const auto* begin = NameBuffer.data();
    const auto* end = std::find(begin, begin + NameTextLimit, '\0');
    return std::string(begin, end);
}

FT_STATUS UsbLink::GetFTDeviceCount() {
    return Checked(m_driver.FT_ListDevices(&DeviceCount, nullptr, FT_LIST_NUMBER_ONLY),
                   "GetFTDeviceCount");
}

FT_STATUS UsbLink::GetFTDeviceDescription(std::uint32_t index) {
    // With FT_LIST_BY_INDEX the first argument carries the index itself, not an address; going
    // through uintptr_t gives it pointer width first.
    const FT_STATUS status =
        m_driver.FT_ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)),
                                NameBuffer.data(), FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    // A failed call leaves the previous description in place. The text is copied out because
    // opening a device overwrites the same NameBuffer.
    if (status == FT_OK)
        DeviceDescription = NameText();
    return Checked(status, "GetFTDeviceDescription");
}

FT_STATUS UsbLink::Open_USB_Device_By_Serial_Number(const std::string& serial) {
    // Clearing first removes the tail of an earlier name: after "ABCDEF", copying just "XY" would
    // leave "XYCDEF".
    NameBuffer.fill('\0');
    std::memcpy(NameBuffer.data(), serial.data(), std::min(serial.size(), NameTextLimit));
    return Checked(m_driver.FT_OpenEx(NameBuffer.data(), FT_OPEN_BY_SERIAL_NUMBER, &DeviceHandle),
                   "Open_USB_Device_By_Serial_Number");
}

FT_STATUS UsbLink::PurgeDeviceTx() {
    return Checked(m_driver.FT_Purge(DeviceHandle, FT_PURGE_TX), "FT_Purge TX");
}

FT_STATUS UsbLink::PurgeDeviceRx() {
    return Checked(m_driver.FT_Purge(DeviceHandle, FT_PURGE_RX), "FT_Purge RX");
}

FT_STATUS UsbLink::SetDeviceBaudRate() {
    return Checked(m_driver.FT_SetBaudRate(DeviceHandle, BaudRate), "FT_SetBaudRate");
}

FT_STATUS UsbLink::SetDeviceDataCharacteristics() {
    return Checked(m_driver.FT_SetDataCharacteristics(DeviceHandle, WordLength, StopBits, Parity),
                   "FT_SetDataCharacteristics");
}

FT_STATUS UsbLink::SetDeviceFlowControl() {
    return Checked(m_driver.FT_SetFlowControl(DeviceHandle, FlowControl, XonChar, XoffChar),
                   "FT_SetFlowControl");
}

FT_STATUS UsbLink::SetDeviceTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    return Checked(m_driver.FT_SetTimeouts(DeviceHandle, readMs, writeMs), "FT_SetTimeouts");
}

FT_STATUS UsbLink::GetDeviceQueueStatus() {
    return Checked(m_driver.FT_GetQueueStatus(DeviceHandle, &RxQueueCount), "FT_GetQueueStatus");
}

UsbLink::Transfer::~Transfer() {
    // The exchange was ended while it waited: the driver lets go of the buffer.
    if (m_inProgress)
        m_link.m_driver.CancelTransfer(m_handle);
}

bool UsbLink::Transfer::await_suspend(std::coroutine_handle<> exchange) {
    m_handle = m_link.DeviceHandle;
    m_inProgress = true;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(m_n, BufferSize));
    auto done = [this](const FtTransferEnd& end) { Ended(end); };
    if (m_direction == Direction::Write)
        m_link.m_driver.FT_Write(m_handle, m_link.TxBuffer.data(), n, done);
    else
        m_link.m_driver.FT_Read(m_handle, m_link.RxBuffer.data(), n, done);
    if (!m_inProgress)
        return false; // ended before the call returned: go straight on
    m_exchange = exchange;
    return true;
}

void UsbLink::Transfer::Ended(const FtTransferEnd& end) {
    m_inProgress = false;
    m_end = end;
    // The exchange may end, and this with it, before resume() returns.
    if (const std::coroutine_handle<> exchange = std::exchange(m_exchange, {}))
        exchange.resume();
}

std::uint32_t UsbLink::Transfer::await_resume() {
    m_link.Checked(m_end.Status, m_direction == Direction::Write ? "FT_Write" : "FT_Read");
    return std::min(m_end.Moved, m_n);
}

// Text beyond 32768 bytes is dropped. The length is not kept, so the caller passes it to
// WriteDeviceBuffer.
void UsbLink::PutTx(const std::string& text) {
    std::memcpy(TxBuffer.data(), text.data(), std::min(text.size(), BufferSize));
}

FT_STATUS UsbLink::CloseDevice() {
    // Handle 0 means nothing is open, which makes a repeated close harmless.
    if (DeviceHandle == 0)
        return FT_OK;
    const FT_STATUS status = m_driver.FT_Close(DeviceHandle);
    // Cleared even when the driver's close fails, so later calls don't use the old handle and
    // DeviceGone turns false.
    DeviceHandle = 0;
    return status;
}

} // namespace kelvora
