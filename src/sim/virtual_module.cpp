#include "sim/virtual_module.h"

#include <algorithm>
#include <cstring>

namespace kelvora {

namespace {
// The token handed out for the first open; each open after a close gets the next.
constexpr FT_HANDLE FirstHandle = 0x4B31;
} // namespace

VirtualModule::VirtualModule(TickSource& clock, const ModuleModel::Settings& settings,
                             std::vector<UsbDevice> devices)
    : Model(settings), Devices(std::move(devices)), m_clock(clock),
      m_lastTick(clock.GetTickCount()), m_nextHandle(FirstHandle) {}

void VirtualModule::Unplug() {
    m_plugged = false;
    if (m_handle != 0)
        m_handleGone = true;
    m_rx.clear();
    m_pending.clear();
    m_line.clear();
}

void VirtualModule::Plug() {
    m_plugged = true;
}

std::vector<VirtualModule::UsbDevice> VirtualModule::Listed() const {
    std::vector<UsbDevice> listed = Devices;
    // Works on a copy: devices behind the module move down one index in the listing, while Devices
    // and ModuleIndex keep their values for the next Plug().
    if (!m_plugged && ModuleIndex < listed.size())
        listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(ModuleIndex));
    return listed;
}

void VirtualModule::FailCall(Call call, FT_STATUS status, int times, int skip) {
    // Replaces an earlier fault on the same call, together with what was left of its counts.
    m_faults[call] = Fault{status, times, skip};
}

void VirtualModule::InjectBytes(const std::string& bytes) {
    // The bytes go behind what is already received but ahead of every reply still in m_pending,
    // even one that is due and not yet delivered.
    m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
}

std::vector<std::string> VirtualModule::FrameLines() const {
    std::vector<std::string> lines;
    for (const auto& frame : m_frames)
        lines.push_back(frame.Line);
    return lines;
}

FT_STATUS VirtualModule::Injected(Call call) {
    ++m_calls[call];
    const auto it = m_faults.find(call);
    if (it == m_faults.end())
        return FT_OK;
    Fault& fault = it->second;
    // With skip 2 and times 1, the first two calls pass, the third fails and later ones pass
    // again. A used-up fault stays in the map with Times at 0; a negative Times is not counted
    // down.
    if (fault.Skip > 0) {
        --fault.Skip;
        return FT_OK;
    }
    if (fault.Times == 0)
        return FT_OK;
    if (fault.Times > 0)
        --fault.Times;
    return fault.Status;
}

FT_STATUS VirtualModule::CheckHandle(FT_HANDLE h, Call call) {
    if (const FT_STATUS injected = Injected(call); injected != FT_OK)
        return injected;
    // Zero needs its own test because m_handle is also 0 while nothing is open.
    if (h == 0 || h != m_handle)
        return FT_INVALID_HANDLE;
    return m_handleGone ? FT_DEVICE_NOT_FOUND : FT_OK;
}

FT_STATUS VirtualModule::FT_Close(FT_HANDLE h) {
    // CheckHandle is not used here, since a handle whose module was unplugged must still close
    // with FT_OK. An injected failure leaves the handle open and the queues as they were.
    if (const FT_STATUS injected = Injected(Call::Close); injected != FT_OK)
        return injected;
    if (h == 0 || h != m_handle)
        return FT_INVALID_HANDLE;
    m_handle = 0;
    m_handleGone = false;
    m_rx.clear();
    m_pending.clear();
    m_line.clear();
    return FT_OK;
}

std::uint64_t VirtualModule::Now() {
    // Accumulate the 32-bit tick differences so the wrap does no harm.
    const std::uint32_t tick = m_clock.GetTickCount();
    // Unsigned subtraction spans the wrap: from 0xFFFFFFF0 to 0x10 gives 0x20, so 32 ms. This
    // holds while fewer than 2^32 ticks pass between two calls.
    const std::uint32_t elapsed = tick - m_lastTick;
    m_lastTick = tick;
    m_now += elapsed;
    Model.Advance(elapsed);
    return m_now;
}

void VirtualModule::Deliver(std::uint64_t until) {
    // Strictly first in, first out: a reply behind one that is not yet due waits for it, even if
    // ReplyLatencyMs was lowered in between and its own time has come.
    while (!m_pending.empty() && m_pending.front().Due <= until) {
        const std::string& bytes = m_pending.front().Bytes;
        m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
        m_pending.pop_front();
    }
}

FT_STATUS VirtualModule::ListDeviceCount(std::uint32_t& count) {
    if (const FT_STATUS injected = Injected(Call::ListCount); injected != FT_OK)
        return injected;
    count = static_cast<std::uint32_t>(Listed().size());
    return FT_OK;
}

FT_STATUS VirtualModule::ListDeviceString(std::uint32_t index, bool bySerialNumber,
                                          std::string& text) {
    if (const FT_STATUS injected = Injected(Call::ListString); injected != FT_OK)
        return injected;
    const std::vector<UsbDevice> listed = Listed();
    if (index >= listed.size())
        return FT_DEVICE_NOT_FOUND;
    text = bySerialNumber ? listed[index].SerialNumber : listed[index].Description;
    return FT_OK;
}

FT_STATUS VirtualModule::FT_OpenEx(const char* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) {
    if (const FT_STATUS injected = Injected(Call::OpenEx); injected != FT_OK)
        return injected;
    if (pvArg1 == nullptr || pHandle == nullptr ||
        (dwFlags != FT_OPEN_BY_SERIAL_NUMBER && dwFlags != FT_OPEN_BY_DESCRIPTION))
        return FT_INVALID_PARAMETER;
    if (ModuleIndex >= Devices.size() || !m_plugged)
        return FT_DEVICE_NOT_FOUND;
    const UsbDevice& module = Devices[ModuleIndex];
    const std::string& key =
        dwFlags == FT_OPEN_BY_SERIAL_NUMBER ? module.SerialNumber : module.Description;
    // Only the module can be opened; the strings of another listed device give FT_DEVICE_NOT_FOUND
    // unless they equal the module's.
    if (key != pvArg1)
        return FT_DEVICE_NOT_FOUND;
    // A handle left over from before an unplugging blocks a new open too, so FT_Close has to come
    // first.
    if (m_handle != 0)
        return FT_DEVICE_NOT_OPENED;
    m_handle = m_nextHandle++;
    // Ticks that passed since the last Now() are skipped here and reach neither m_now nor Model.
    m_lastTick = m_clock.GetTickCount();
    *pHandle = m_handle;
    return FT_OK;
}

FT_STATUS VirtualModule::FT_SetFlowControl(FT_HANDLE h, std::uint16_t flow, std::uint8_t,
                                           std::uint8_t) {
    const FT_STATUS status = CheckHandle(h, Call::SetFlowControl);
    if (status == FT_OK)
        FlowControl = flow;
    return status;
}

FT_STATUS VirtualModule::FT_SetDataCharacteristics(FT_HANDLE h, std::uint8_t wordLength,
                                                   std::uint8_t stopBits, std::uint8_t parity) {
    const FT_STATUS status = CheckHandle(h, Call::SetDataCharacteristics);
    if (status == FT_OK) {
        WordLength = wordLength;
        StopBits = stopBits;
        Parity = parity;
    }
    return status;
}

FT_STATUS VirtualModule::FT_SetBaudRate(FT_HANDLE h, std::uint32_t baud) {
    const FT_STATUS status = CheckHandle(h, Call::SetBaudRate);
    if (status == FT_OK)
        BaudRate = baud;
    return status;
}

FT_STATUS VirtualModule::FT_Purge(FT_HANDLE h, std::uint32_t mask) {
    // One purge call may carry both masks; a fault on either fails it.
    FT_STATUS status = FT_OK;
    if (mask & FT_PURGE_RX)
        status = CheckHandle(h, Call::PurgeRx);
    // Reached only if the receive half passed, so a fault there leaves PurgeTx uncounted and both
    // buffers untouched.
    if (status == FT_OK && (mask & FT_PURGE_TX))
        status = CheckHandle(h, Call::PurgeTx);
    if (status == FT_OK && (mask & (FT_PURGE_RX | FT_PURGE_TX)) == 0)
        status = FT_INVALID_PARAMETER;
    if (status != FT_OK)
        return status;
    // Replies already due must enter m_rx before it is cleared, or they would turn up in the next
    // read despite the purge.
    Deliver(Now());
    // Replies still on their way arrive after the purge, as on a real link.
    if (mask & FT_PURGE_RX)
        m_rx.clear();
    if (mask & FT_PURGE_TX)
        m_line.clear();
    return FT_OK;
}

FT_STATUS VirtualModule::FT_SetTimeouts(FT_HANDLE h, std::uint32_t readMs, std::uint32_t writeMs) {
    const FT_STATUS status = CheckHandle(h, Call::SetTimeouts);
    if (status == FT_OK) {
        // Only the read timeout has an effect, in FT_Read; FT_Write does not wait, so the write
        // timeout is merely recorded.
        ReadTimeoutMs = readMs;
        WriteTimeoutMs = writeMs;
    }
    return status;
}

FT_STATUS VirtualModule::FT_GetQueueStatus(FT_HANDLE h, std::uint32_t* rxBytes) {
    const FT_STATUS status = CheckHandle(h, Call::GetQueueStatus);
    if (status != FT_OK)
        return status;
    if (rxBytes == nullptr)
        return FT_INVALID_PARAMETER;
    Deliver(Now());
    *rxBytes = static_cast<std::uint32_t>(m_rx.size());
    return FT_OK;
}

void VirtualModule::FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n,
                             FtTransferDone done) {
    done(Write(h, buffer, n));
}

FtTransferEnd VirtualModule::Write(FT_HANDLE h, const void* buffer, std::uint32_t n) {
    const FT_STATUS status = CheckHandle(h, Call::Write);
    if (status != FT_OK)
        return {status, 0};
    if (buffer == nullptr)
        return {FT_INVALID_PARAMETER, 0};
    const std::uint64_t now = Now();
    Deliver(now);
    const auto* bytes = static_cast<const char*>(buffer);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (bytes[i] != '\r') {
            m_line.push_back(bytes[i]);
            continue;
        }
        m_frames.push_back({m_clock.GetTickCount(), m_line});
        std::string reply = Model.Answer(m_line);
        if (Filter)
            reply = Filter(m_line, std::move(reply));
        if (!reply.empty())
            m_pending.push_back({now + ReplyLatencyMs, std::move(reply)});
        m_line.clear();
    }
    return {FT_OK, n};
}

void VirtualModule::FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) {
    done(Read(h, buffer, n));
}

FtTransferEnd VirtualModule::Read(FT_HANDLE h, void* buffer, std::uint32_t n) {
    const FT_STATUS status = CheckHandle(h, Call::Read);
    if (status != FT_OK)
        return {status, 0};
    if (buffer == nullptr)
        return {FT_INVALID_PARAMETER, 0};
    const std::uint64_t now = Now();
    Deliver(now);
    // A read waits until n bytes came or its timeout passed; replies due
    // within the timeout therefore still make it.
    if (m_rx.size() < n)
        Deliver(now + ReadTimeoutMs);
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(n, m_rx.size()));
    std::copy_n(m_rx.begin(), count, static_cast<std::uint8_t*>(buffer));
    m_rx.erase(m_rx.begin(), m_rx.begin() + count);
    return {FT_OK, count};
}

} // namespace kelvora
