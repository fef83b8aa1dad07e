/*
 * Forwards calls to a wrapped driver and passes each status back unchanged, counting those that
 * are not FT_OK. Reads and writes are recorded inside the completion callback, before the caller's
 * own callback runs, so that callback already finds its transfer in the record. Records and the
 * count grow until Forget empties them, which leaves Scribble in force.
 */
#include "support/capturing_driver.h"

#include <utility>

namespace kelvora::fuzz {

void CapturingDriver::Forget() {
    Reads.clear();
    Writes.clear();
    Failures = 0;
}

FT_STATUS CapturingDriver::Noted(FT_STATUS status) {
    if (status != FT_OK)
        ++Failures;
    return status;
}

FT_STATUS CapturingDriver::FT_OpenEx(const char* arg, std::uint32_t flags, FT_HANDLE* handle) {
    return Noted(m_inner.FT_OpenEx(arg, flags, handle));
}

FT_STATUS CapturingDriver::FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                             std::uint8_t xoff) {
    return Noted(m_inner.FT_SetFlowControl(h, flow, xon, xoff));
}

FT_STATUS CapturingDriver::FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t bits,
                                                     std::uint8_t stop, std::uint8_t parity) {
    return Noted(m_inner.FT_SetDataCharacteristics(h, bits, stop, parity));
}

FT_STATUS CapturingDriver::FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) {
    return Noted(m_inner.FT_SetBaudRate(h, baud));
}

FT_STATUS CapturingDriver::FT_Purge(FT_HANDLE h, std::uint32_t mask) {
    return Noted(m_inner.FT_Purge(h, mask));
}

FT_STATUS CapturingDriver::FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs,
                                          std::uint32_t writeMs) {
    return Noted(m_inner.FT_SetTimeouts(h, readMs, writeMs));
}

FT_STATUS CapturingDriver::FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rx) {
    return Noted(m_inner.FT_GetQueueStatus(h, rx));
}

// The completion callback holds the buffer's address, not a copy, so the caller must keep the
// bytes alive and unchanged until the write ends. All n bytes are recorded, even when the write
// fails.
void CapturingDriver::FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n,
                               FtTransferDone done) {
    m_inner.FT_Write(
        h, buffer, n, [this, buffer, n, done = std::move(done)](const FtTransferEnd& end) {
            Noted(end.Status);
            Writes.push_back({std::string(static_cast<const char*>(buffer), n), end.Status});
            done(end);
        });
}

void CapturingDriver::FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) {
    m_inner.FT_Read(h, buffer, n,
                    [this, buffer, n, done = std::move(done)](const FtTransferEnd& end) {
                        Noted(end.Status);
                        auto* bytes = static_cast<char*>(buffer);
                        // Held to n so that neither the record nor the fill can run past the
                        // buffer. With n = 9 and 4 bytes moved, bytes 0-3 are recorded and bytes
                        // 4-8 get Scribble[4] onwards, counted from the buffer's start. The record
                        // is taken first, so it has no fill in it.
                        const std::uint32_t delivered = end.Moved < n ? end.Moved : n;
                        Reads.push_back({std::string(bytes, delivered), end.Status});
                        if (!Scribble.empty())
                            for (std::uint32_t i = delivered; i < n; ++i)
                                bytes[i] = Scribble[i % Scribble.size()];
                        done(end);
                    });
}

FT_STATUS CapturingDriver::ListDeviceCount(std::uint32_t& count) {
    return Noted(m_inner.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY));
}

FT_STATUS CapturingDriver::ListDeviceString(std::uint32_t index, bool bySerial, std::string& text) {
    // Zeroed so that text comes out empty when the driver writes nothing.
    char buffer[FT_MAX_STRING] = {};
    const FT_STATUS status = m_inner.FT_ListDevices(
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer,
        FT_LIST_BY_INDEX | (bySerial ? FT_OPEN_BY_SERIAL_NUMBER : FT_OPEN_BY_DESCRIPTION));
    text = buffer;
    return Noted(status);
}

} // namespace kelvora::fuzz
