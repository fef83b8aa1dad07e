#pragma once

#include "link/ft_status.h"

#include <cstdint>
#include <string>

namespace kelvora {

// The driver interface: the D2XX calls the program makes, with their
// arguments and status codes. A backend (the Linux serial port, the virtual
// module) implements the typed hooks below; FT_ListDevices decodes its
// untyped arguments once here so every backend sees the same rules.
class FtDriver {
public:
    virtual ~FtDriver() = default;

    // FT_LIST_NUMBER_ONLY: pvArg1 is a std::uint32_t* that receives the count.
    // FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION (or _SERIAL_NUMBER): pvArg1 is
    // the index itself and pvArg2 a buffer of FT_MAX_STRING bytes that
    // receives the zero-terminated string. Anything else: FT_INVALID_PARAMETER.
    FT_STATUS FT_ListDevices(void* pvArg1, void* pvArg2, std::uint32_t dwFlags);

    // FT_OPEN_BY_SERIAL_NUMBER or FT_OPEN_BY_DESCRIPTION: pvArg1 is a
    // zero-terminated string. The handle is written only on success.
    virtual FT_STATUS FT_OpenEx(const char* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) = 0;
    virtual FT_STATUS FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                        std::uint8_t xoff) = 0;
    virtual FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t wordLength,
                                                std::uint8_t stopBits, std::uint8_t parity) = 0;
    virtual FT_STATUS FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) = 0;
    virtual FT_STATUS FT_Purge(FT_HANDLE h, std::uint32_t mask) = 0;
    virtual FT_STATUS FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    // The count is written only on success.
    virtual FT_STATUS FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rxBytes) = 0;
    // *written and *returned always receive the bytes actually moved.
    virtual FT_STATUS FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n,
                               std::uint32_t* written) = 0;
    // Returns once n bytes came or the read timeout passed.
    virtual FT_STATUS FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n,
                              std::uint32_t* returned) = 0;
    // Lets the handle go, so the device can be opened again (after it came
    // back from being unplugged). A handle that is not open: FT_INVALID_HANDLE.
    virtual FT_STATUS FT_Close(FT_HANDLE h) = 0;

    // True once the device behind the open handle has gone for good
    // (unplugged, its tty removed), so every later call on that handle fails
    // until it is closed and the device opened again. A failing call alone
    // does not say this: a status can be transient. False by default, for a
    // backend that cannot tell.
    virtual bool DeviceGone() const { return false; }

    // A line for the user about the last failed call, when the backend knows
    // what stands in the way and how to fix it (a device node without
    // permission, a busy port). Reading it clears it; empty by default.
    virtual std::string TakeErrorDetail() { return {}; }

protected:
    virtual FT_STATUS ListDeviceCount(std::uint32_t& count) = 0;
    // `bySerialNumber` chooses the serial number, otherwise the description.
    virtual FT_STATUS ListDeviceString(std::uint32_t index, bool bySerialNumber,
                                       std::string& text) = 0;
};

} // namespace kelvora
