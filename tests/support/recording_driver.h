/*
 * Puts a line of text into a log that the test owns, then hands the call with its arguments to the
 * wrapped driver and returns what that driver returned. The line goes in before the call is passed
 * on, so whatever the inner driver sets off meanwhile, such as a completion that runs at once, can
 * only log after it. Device listing arrives through the two protected overrides, which turn it
 * back into the inner driver's FT_ListDevices.
 */
#pragma once

#include "link/ft_driver.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvora::test {

// Writes a frame with its carriage return shown as "<CR>".
inline std::string Visible(const void* data, std::uint32_t n) {
    // Only the carriage return is replaced; other bytes, NULs too, go in as they are. The bytes
    // 'A', '1', '\r' give "A1<CR>", and n == 0 gives an empty text without touching data.
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i) {
        const char c = static_cast<const char*>(data)[i];
        text += c == '\r' ? std::string("<CR>") : std::string(1, c);
    }
    return text;
}

// Passes every call to another driver and notes it in a shared log, so a test
// can assert an exchange's exact order of purges, writes, polls and reads.
class RecordingDriver final : public FtDriver {
public:
    // Both are kept by reference, so the inner driver and the log must outlive this object.
    RecordingDriver(FtDriver& inner, std::vector<std::string>& log) : m_inner(inner), m_log(log) {}

    FT_STATUS FT_OpenEx(const char* arg, std::uint32_t flags, FT_HANDLE* handle) override {
        // Builds a string from arg, so arg must not be null here, whatever the inner driver
        // accepts.
        m_log.push_back(std::string("open ") + arg);
        return m_inner.FT_OpenEx(arg, flags, handle);
    }
    FT_STATUS FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                std::uint8_t xoff) override {
        m_log.push_back("flow " + std::to_string(flow) + " " + std::to_string(xon) + " " +
                        std::to_string(xoff));
        return m_inner.FT_SetFlowControl(h, flow, xon, xoff);
    }
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t bits, std::uint8_t stop,
                                        std::uint8_t parity) override {
        m_log.push_back("data " + std::to_string(bits) + " " + std::to_string(stop) + " " +
                        std::to_string(parity));
        return m_inner.FT_SetDataCharacteristics(h, bits, stop, parity);
    }
    FT_STATUS FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) override {
        m_log.push_back("baud " + std::to_string(baud));
        return m_inner.FT_SetBaudRate(h, baud);
    }
    FT_STATUS FT_Purge(FT_HANDLE h, std::uint32_t mask) override {
        // The whole mask is compared, so both bits set together log as plain "purge".
        m_log.push_back(mask == FT_PURGE_TX   ? "purge TX"
                        : mask == FT_PURGE_RX ? "purge RX"
                                              : "purge");
        return m_inner.FT_Purge(h, mask);
    }
    FT_STATUS FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) override {
        m_log.push_back("timeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
        return m_inner.FT_SetTimeouts(h, readMs, writeMs);
    }
    FT_STATUS FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rx) override {
        m_log.push_back("queue");
        return m_inner.FT_GetQueueStatus(h, rx);
    }
    void FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n, FtTransferDone done) override {
        // Notes the start of the write, not its end; the status reaches only `done`.
        m_log.push_back("write " + Visible(buffer, n));
        m_inner.FT_Write(h, buffer, n, std::move(done));
    }
    void FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) override {
        // The length asked for, since the bytes that come are not known yet.
        m_log.push_back("read " + std::to_string(n));
        m_inner.FT_Read(h, buffer, n, std::move(done));
    }
    void CancelTransfer(FT_HANDLE h) override {
        m_log.push_back("cancel");
        m_inner.CancelTransfer(h);
    }

    FT_STATUS FT_Close(FT_HANDLE h) override {
        m_log.push_back("close");
        return m_inner.FT_Close(h);
    }
    bool DeviceGone() const override { return m_inner.DeviceGone(); }
    std::string TakeErrorDetail() override { return m_inner.TakeErrorDetail(); }

protected:
    FT_STATUS ListDeviceCount(std::uint32_t& count) override {
        m_log.push_back("count");
        return m_inner.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    }
    FT_STATUS ListDeviceString(std::uint32_t index, bool bySerial, std::string& text) override {
        m_log.push_back("describe " + std::to_string(index));
        // Zero-filled, so text comes out empty if the inner driver fails without writing to it.
        char buffer[FT_MAX_STRING] = {};
        // With FT_LIST_BY_INDEX the first argument carries the index itself in a pointer's place,
        // not an address.
        const FT_STATUS status = m_inner.FT_ListDevices(
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer,
            FT_LIST_BY_INDEX | (bySerial ? FT_OPEN_BY_SERIAL_NUMBER : FT_OPEN_BY_DESCRIPTION));
        text = buffer;
        return status;
    }

private:
    FtDriver& m_inner;
    std::vector<std::string>& m_log;
};

} // namespace kelvora::test
