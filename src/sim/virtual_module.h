#pragma once

#include "clock/tick_source.h"
#include "link/ft_driver.h"
#include "sim/module_model.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvora {

// The virtual module as a driver backend: USB devices to list, one of which
// is the module, and a serial link whose replies arrive a few milliseconds
// after each frame on the given clock. Faults can be switched on for tests:
// a failing call, silence, altered replies, stray bytes.
class VirtualModule final : public FtDriver {
public:
    struct UsbDevice {
        std::string Description;
        std::string SerialNumber;
    };

    // The driver calls, for choosing one to fail.
    enum class Call {
        ListCount,
        ListString,
        OpenEx,
        SetFlowControl,
        SetDataCharacteristics,
        SetBaudRate,
        PurgeRx,
        PurgeTx,
        SetTimeouts,
        GetQueueStatus,
        Write,
        Read,
        Close,
    };

    // A frame line as it reached the module, and when.
    struct ReceivedFrame {
        std::uint32_t Tick;
        std::string Line;
    };

    // Turns the model's reply to a line into what reaches the wire.
    using ReplyFilter = std::function<std::string(const std::string& line, std::string reply)>;

    VirtualModule(TickSource& clock, const ModuleModel::Settings& settings,
                  std::vector<UsbDevice> devices = {{"Heat/Cool Module", "S9040401"}});

    ModuleModel Model;
    std::vector<UsbDevice> Devices;
    // Index into Devices of the module itself.
    std::size_t ModuleIndex = 0;
    std::uint32_t ReplyLatencyMs = 5;
    ReplyFilter Filter;

    // From the `skip`+1-th call on, `call` fails with `status`, `times` times
    // (negative: for ever).
    void FailCall(Call call, FT_STATUS status, int times = -1, int skip = 0);
    void ClearFaults() { m_faults.clear(); }
    // How often `call` was made, failed or not.
    int Calls(Call call) const {
        const auto it = m_calls.find(call);
        return it == m_calls.end() ? 0 : it->second;
    }
    // Bytes that reach the receive queue at once, as line noise would.
    void InjectBytes(const std::string& bytes);

    // The module leaves USB as on unplugging: it is no longer listed and every
    // call on its open handle fails with FT_DEVICE_NOT_FOUND until the handle
    // is closed. Plug() brings it back; change Model or Devices before it to
    // come back as another module.
    void Unplug();
    void Plug();
    bool Plugged() const { return m_plugged; }

    const std::vector<ReceivedFrame>& Frames() const { return m_frames; }
    std::vector<std::string> FrameLines() const;
    void ClearFrames() { m_frames.clear(); }

    FT_STATUS FT_OpenEx(const char* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) override;
    FT_STATUS FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t xon,
                                std::uint8_t xoff) override;
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t wordLength, std::uint8_t stopBits,
                                        std::uint8_t parity) override;
    FT_STATUS FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) override;
    FT_STATUS FT_Purge(FT_HANDLE h, std::uint32_t mask) override;
    FT_STATUS FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) override;
    FT_STATUS FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rxBytes) override;
    // A write or a read ends before the call returns, on the module's clock
    // as it stands: a read takes the replies due within its timeout, without
    // moving the clock, so a test's virtual time and its waits are the
    // exchange's own.
    void FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n, FtTransferDone done) override;
    void FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) override;
    // Nothing is ever in progress.
    void CancelTransfer(FT_HANDLE) override {}
    FT_STATUS FT_Close(FT_HANDLE h) override;
    bool DeviceGone() const override { return m_handle != 0 && m_handleGone; }

    // The port settings last applied, for tests and the window's demo.
    std::uint32_t BaudRate = 0;
    std::uint8_t WordLength = 0, StopBits = 0xFF, Parity = 0xFF;
    std::uint16_t FlowControl = 0xFFFF;
    std::uint32_t ReadTimeoutMs = 0, WriteTimeoutMs = 0;

protected:
    FT_STATUS ListDeviceCount(std::uint32_t& count) override;
    FT_STATUS ListDeviceString(std::uint32_t index, bool bySerialNumber,
                               std::string& text) override;

private:
    struct Fault {
        FT_STATUS Status;
        int Times;
        int Skip;
    };
    struct PendingReply {
        std::uint64_t Due;
        std::string Bytes;
    };

    // The status a call returns when a fault is due, else FT_OK.
    FT_STATUS Injected(Call call);
    FT_STATUS CheckHandle(FT_HANDLE h, Call call);
    // The devices as listed now: without the module while it is unplugged.
    std::vector<UsbDevice> Listed() const;
    // Moves the clock on: replies that are due reach the receive queue.
    void Deliver(std::uint64_t until);
    FtTransferEnd Write(FT_HANDLE h, const void* buffer, std::uint32_t n);
    FtTransferEnd Read(FT_HANDLE h, void* buffer, std::uint32_t n);
    std::uint64_t Now();

    TickSource& m_clock;
    std::uint32_t m_lastTick;
    std::uint64_t m_now = 0;
    FT_HANDLE m_handle = 0;
    FT_HANDLE m_nextHandle;
    bool m_plugged = true;
    // The open handle belongs to a module that was unplugged.
    bool m_handleGone = false;
    std::map<Call, Fault> m_faults;
    std::map<Call, int> m_calls;
    std::string m_line;
    std::deque<std::uint8_t> m_rx;
    std::deque<PendingReply> m_pending;
    std::vector<ReceivedFrame> m_frames;
};

} // namespace kelvora
