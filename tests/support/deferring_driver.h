#pragma once

#include "link/ft_driver.h"
#include "sequence/scheduler.h"

#include <optional>
#include <utility>

namespace kelvora::test {

// Passes every call to another driver, but holds the end of each write and
// read until the test lets it go (End), or tells it from the event loop
// (EndFromLoop), as a real port does while the bytes are on their way;
// counts the cancellations.
class DeferringDriver final : public FtDriver {
public:
    explicit DeferringDriver(FtDriver& inner) : m_inner(inner) {}

    // A transfer has ended at the inner driver and waits to be told.
    bool Holding() const { return m_held.has_value(); }
    bool HoldingRead() const { return m_held && m_heldRead; }
    // Tells the held end, `status` in place of its own when given.
    void End(std::optional<FT_STATUS> status = std::nullopt) {
        auto [done, end] = std::move(*m_held);
        m_held.reset();
        if (status)
            end = {*status, 0};
        done(end);
    }
    // From now on each end is told from `loop` as soon as it comes round;
    // null: held again.
    void EndFromLoop(Scheduler* loop) { m_loop = loop; }
    int Cancelled = 0;

    FT_STATUS FT_OpenEx(const char* arg, std::uint32_t flags, FT_HANDLE* handle) override {
        return m_inner.FT_OpenEx(arg, flags, handle);
    }
    FT_STATUS FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                std::uint8_t xoff) override {
        return m_inner.FT_SetFlowControl(h, flow, xon, xoff);
    }
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t bits, std::uint8_t stop,
                                        std::uint8_t parity) override {
        return m_inner.FT_SetDataCharacteristics(h, bits, stop, parity);
    }
    FT_STATUS FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) override {
        return m_inner.FT_SetBaudRate(h, baud);
    }
    FT_STATUS FT_Purge(FT_HANDLE h, std::uint32_t mask) override {
        return m_inner.FT_Purge(h, mask);
    }
    FT_STATUS FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) override {
        return m_inner.FT_SetTimeouts(h, readMs, writeMs);
    }
    FT_STATUS FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rx) override {
        return m_inner.FT_GetQueueStatus(h, rx);
    }
    void FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n, FtTransferDone done) override {
        m_heldRead = false;
        m_inner.FT_Write(h, buffer, n, Holder(std::move(done)));
    }
    void FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) override {
        m_heldRead = true;
        m_inner.FT_Read(h, buffer, n, Holder(std::move(done)));
    }
    void CancelTransfer(FT_HANDLE h) override {
        ++Cancelled;
        m_held.reset();
        m_inner.CancelTransfer(h);
    }
    FT_STATUS FT_Close(FT_HANDLE h) override { return m_inner.FT_Close(h); }
    bool DeviceGone() const override { return m_inner.DeviceGone(); }
    std::string TakeErrorDetail() override { return m_inner.TakeErrorDetail(); }

protected:
    FT_STATUS ListDeviceCount(std::uint32_t& count) override {
        return m_inner.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    }
    FT_STATUS ListDeviceString(std::uint32_t index, bool bySerial, std::string& text) override {
        char buffer[FT_MAX_STRING] = {};
        const FT_STATUS status = m_inner.FT_ListDevices(
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer,
            FT_LIST_BY_INDEX | (bySerial ? FT_OPEN_BY_SERIAL_NUMBER : FT_OPEN_BY_DESCRIPTION));
        text = buffer;
        return status;
    }

private:
    FtTransferDone Holder(FtTransferDone done) {
        return [this, done = std::move(done)](const FtTransferEnd& end) mutable {
            m_held.emplace(std::move(done), end);
            if (m_loop != nullptr)
                m_loop->After(0, [this] {
                    if (m_held)
                        End();
                });
        };
    }

    FtDriver& m_inner;
    std::optional<std::pair<FtTransferDone, FtTransferEnd>> m_held;
    bool m_heldRead = false;
    Scheduler* m_loop = nullptr;
};

} // namespace kelvora::test
