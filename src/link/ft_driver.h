#pragma once

#include "link/ft_status.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kelvora {

// How a write or a read ended: its status, and the bytes moved (0 when the
// call failed).
struct FtTransferEnd {
    FT_STATUS Status = FT_OK;
    std::uint32_t Moved = 0;
};
using FtTransferDone = std::function<void(const FtTransferEnd&)>;

// The driver interface: the D2XX calls the program makes, with their
// arguments and status codes. A backend (the Linux serial port, the virtual
// module) implements the typed hooks below; FT_ListDevices decodes its
// untyped arguments once here so every backend sees the same rules.
//
// No call blocks. The two that wait for the wire, FT_Write and FT_Read, start
// their transfer and return; how it ended comes later through `done`, so the
// event loop goes on meanwhile.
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
    // A transfer ends when all n bytes have moved, or when its timeout
    // (FT_SetTimeouts) has passed, with FT_OK and the count of those that
    // moved, or at once on a failure. `done` is told exactly once, unless the
    // transfer is cancelled first: before the call returns when the backend
    // knows at once (a refusal, bytes already there), otherwise later from
    // the event loop, after the backend has finished with the transfer. The
    // buffer must stay valid until then. One transfer at a time: another one
    // started meanwhile fails with FT_IO_ERROR.
    virtual void FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n,
                          FtTransferDone done) = 0;
    // Fills the buffer from its start; no more than n bytes are taken, so
    // what follows stays queued for the next read.
    virtual void FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) = 0;
    // Ends the transfer in progress on `h` without telling its `done` (also
    // one that has ended and is not yet told); the backend touches its buffer
    // no more. Nothing when none is in progress.
    virtual void CancelTransfer(FT_HANDLE h) = 0;
    // Lets the handle go, so the device can be opened again (after it came
    // back from being unplugged); a transfer still in progress ends with
    // FT_INVALID_HANDLE. A handle that is not open: FT_INVALID_HANDLE.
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
