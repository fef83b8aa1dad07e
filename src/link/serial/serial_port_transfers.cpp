// The awaited calls of the serial backend: FT_Write and FT_Read move what the
// port takes or gives at once and, for the rest, wait on the event loop.
#include "link/serial/descriptor_move.h"
#include "link/serial/serial_port_driver.h"

#include <QMetaObject>
#include <QSerialPort>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace kelvora {

void SerialPortDriver::FT_Write(FT_HANDLE h, const void* buffer, std::uint32_t n,
                                FtTransferDone done) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return done({status, 0});
    if (buffer == nullptr)
        return done({FT_INVALID_PARAMETER, 0});
    if (m_transfer)
        return done({FT_IO_ERROR, 0});
    m_transfer =
        Transfer{false, nullptr, static_cast<const std::uint8_t*>(buffer), n, 0, std::move(done)};
    // Written straight to the descriptor rather than through Qt's write
    // buffer: the count must be what the kernel took, and bytes that missed
    // the timeout must not linger in a buffer and go out later.
    if (const FT_STATUS status = WriteWhatGoes(); status != FT_OK)
        return EndNow(status);
    // The first go is made even with no time to wait, so a zero timeout
    // still moves what the port takes at once.
    if (TransferComplete() || m_writeTimeoutMs == 0)
        return EndNow(FT_OK);
    if (m_writable == nullptr) {
        m_writable = new QSocketNotifier(m_port->handle(), QSocketNotifier::Write, m_port.get());
        QObject::connect(m_writable, &QSocketNotifier::activated, m_writable,
                         [this] { OnWritable(); });
    }
    m_writable->setEnabled(true);
    WaitForPort(m_writeTimeoutMs);
}

void SerialPortDriver::FT_Read(FT_HANDLE h, void* buffer, std::uint32_t n, FtTransferDone done) {
    if (const FT_STATUS status = Ready(h); status != FT_OK)
        return done({status, 0});
    if (buffer == nullptr)
        return done({FT_INVALID_PARAMETER, 0});
    if (m_transfer)
        return done({FT_IO_ERROR, 0});
    m_transfer = Transfer{true, static_cast<std::uint8_t*>(buffer), nullptr, n, 0, std::move(done)};
    if (const FT_STATUS status = TakeWhatCame(true); status != FT_OK)
        return EndNow(status);
    if (TransferComplete() || m_readTimeoutMs == 0)
        return EndNow(FT_OK);
    WaitForPort(m_readTimeoutMs);
}

FT_STATUS SerialPortDriver::TakeWhatCame(bool pullIn) {
    // From the port's buffer, where FT_GetQueueStatus counted them: no more
    // than asked for, so what follows stays queued for the next read. The
    // kernel's queue is pulled in between, without waiting.
    Transfer& transfer = *m_transfer;
    for (bool pulled = !pullIn;; pulled = true) {
        const qint64 got = m_port->read(reinterpret_cast<char*>(transfer.Into + transfer.Moved),
                                        static_cast<qint64>(transfer.Total - transfer.Moved));
        if (got < 0)
            return PortFailure();
        transfer.Moved += static_cast<std::uint32_t>(got);
        if (transfer.Moved == transfer.Total || pulled)
            return FT_OK;
        if (const FT_STATUS status = PullIn(); status != FT_OK)
            return status;
    }
}

FT_STATUS SerialPortDriver::WriteWhatGoes() {
    Transfer& transfer = *m_transfer;
    const int fd = m_port->handle();
    const std::uint8_t* bytes = transfer.From;
    const MoveResult result = MoveWithoutWaiting(
        transfer.Moved, transfer.Total,
        [fd, bytes](std::size_t at, std::size_t n) { return ::write(fd, bytes + at, n); });
    transfer.Moved = static_cast<std::uint32_t>(result.Moved);
    if (result.End != MoveEnd::Failed)
        return FT_OK;
    // A hung-up tty fails its writes: the module has gone.
    return HungUp() ? Vanished() : FT_IO_ERROR;
}

void SerialPortDriver::WaitForPort(std::uint32_t timeoutMs) {
    m_waiting = true;
    const auto limit = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    m_deadline.start(static_cast<int>(std::min(timeoutMs, limit)));
}

void SerialPortDriver::OnReadyRead() {
    if (!m_waiting || !m_transfer || !m_transfer->Reading)
        return;
    if (const FT_STATUS status = TakeWhatCame(false); status != FT_OK)
        return EndLater(status);
    if (TransferComplete())
        EndLater(FT_OK);
}

void SerialPortDriver::OnWritable() {
    if (!m_waiting || !m_transfer || m_transfer->Reading)
        return;
    if (const FT_STATUS status = WriteWhatGoes(); status != FT_OK)
        return EndLater(status);
    if (TransferComplete())
        EndLater(FT_OK);
}

void SerialPortDriver::OnDeadline() {
    if (!m_waiting || !m_transfer)
        return;
    // No more waiting, so the readyRead that pulling in may raise does not
    // end the transfer from inside this.
    StopWaiting();
    // A timeout is not a failure: the count says what moved. What reached
    // the kernel just now still counts, unless the port has gone meanwhile.
    if (m_transfer->Reading) {
        if (const FT_STATUS status = TakeWhatCame(true); status != FT_OK)
            return EndLater(status);
    } else if (HungUp()) {
        return EndLater(Vanished());
    }
    EndLater(FT_OK);
}

void SerialPortDriver::StopWaiting() {
    m_waiting = false;
    m_deadline.stop();
    if (m_writable != nullptr)
        m_writable->setEnabled(false);
}

void SerialPortDriver::ForgetWritable() {
    // Possibly from inside its own signal: it goes once that has returned.
    if (m_writable == nullptr)
        return;
    m_writable->setEnabled(false);
    m_writable->deleteLater();
    m_writable = nullptr;
}

FtTransferEnd SerialPortDriver::TakeEnd(FT_STATUS status, FtTransferDone& done) {
    StopWaiting();
    const FtTransferEnd end{status, status == FT_OK ? m_transfer->Moved : 0};
    done = std::move(m_transfer->Done);
    m_transfer.reset();
    return end;
}

void SerialPortDriver::EndNow(FT_STATUS status) {
    FtTransferDone done;
    const FtTransferEnd end = TakeEnd(status, done);
    done(end);
}

void SerialPortDriver::EndLater(FT_STATUS status) {
    if (!m_transfer)
        return;
    FtTransferDone done;
    const FtTransferEnd end = TakeEnd(status, done);
    // Told from the event loop, with nothing of the driver on the stack: the
    // caller may go on to the next call, or close the port, from inside it.
    const std::uint64_t id = ++m_lastEnd;
    m_endDue = id;
    QMetaObject::invokeMethod(
        m_port.get(),
        [this, id, end, done = std::move(done)] {
            if (m_endDue != id)
                return; // cancelled meanwhile
            m_endDue = 0;
            done(end);
        },
        Qt::QueuedConnection);
}

void SerialPortDriver::CancelTransfer(FT_HANDLE /*h*/) {
    // One transfer at a time: whatever is in progress, or ended and not yet
    // told, belongs to the caller.
    if (m_transfer) {
        StopWaiting();
        m_transfer.reset();
    }
    m_endDue = 0;
}

} // namespace kelvora
