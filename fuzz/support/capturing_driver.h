#pragma once

#include "link/ft_driver.h"

#include <string>
#include <vector>

namespace kelvora::fuzz {

// Passes every call to another driver and keeps what the controller could
// learn from it: the bytes of each read and write, and how many calls failed.
// With a `Scribble` text, each read also fills the part of the caller's
// buffer it did not deliver with that text, as a driver may leave anything
// there; a parser that looks past the delivered count then gives itself away.
class CapturingDriver final : public FtDriver {
public:
    struct Transfer {
        std::string Bytes;
        FT_STATUS Status;
    };

    explicit CapturingDriver(FtDriver& inner) : m_inner(inner) {}

    std::vector<Transfer> Reads;
    std::vector<Transfer> Writes;
    int Failures = 0;
    std::string Scribble;

    void Forget();

    FT_STATUS FT_OpenEx(const char* arg, std::uint32_t flags, FT_HANDLE* handle) override;
    FT_STATUS FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                std::uint8_t xoff) override;
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t bits, std::uint8_t stop,
                                        std::uint8_t parity) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) override;
    FT_STATUS FT_Purge(FT_HANDLE h, std::uint32_t mask) override;
    FT_STATUS FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) override;
    FT_STATUS FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rx) override;
    void FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n, FtTransferDone done) override;
    void FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) override;
    void CancelTransfer(FT_HANDLE h) override { m_inner.CancelTransfer(h); }
    FT_STATUS FT_Close(FT_HANDLE h) override { return Noted(m_inner.FT_Close(h)); }
    bool DeviceGone() const override { return m_inner.DeviceGone(); }

protected:
    FT_STATUS ListDeviceCount(std::uint32_t& count) override;
    FT_STATUS ListDeviceString(std::uint32_t index, bool bySerial, std::string& text) override;

private:
    FT_STATUS Noted(FT_STATUS status);

    FtDriver& m_inner;
};

} // namespace kelvora::fuzz
