/*
 * Drives the serial driver through a pty, with the test playing the module on the master side.
 * Most tests use the OpenPort fixture, which opens the slave and sets both timeouts to 200 ms;
 * those that need calls before the open build their own pair. Transfers report their end through a
 * callback, so the tests either wait for it with the OnLoop helpers or start one directly to look
 * at it while it is pending. Elapsed times are checked as well as results, because a timeout and a
 * completed transfer both end with FT_OK.
 */
#include "link/serial/serial_port_driver.h"
#include "pty_pair.h"
#include "transfer_on_loop.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PtyPair;
using test::ReadOnLoop;
using test::WriteOnLoop;

// The cast drops fractions, so 79.9 ms counts as 79; the lower time bounds in the tests leave room
// for that.
std::chrono::milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The driver on the slave side of a pty, opened as the program opens the module.
struct OpenPort : ::testing::Test {
    // The pair must be declared before the driver, which takes the slave path when it is
    // constructed. Destruction runs the other way, so the driver goes while the master is still
    // open.
    PtyPair pty;
    SerialPortDriver driver{pty.SlavePath()};
    FT_HANDLE handle = 0;

    void SetUp() override {
        // A pair that could not be made has an empty slave path, so this is checked before the
        // driver is asked to open it.
        ASSERT_TRUE(pty.Ok());
        ASSERT_EQ(driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(driver.FT_SetTimeouts(handle, 200, 200), FT_OK);
    }

    // The count is stored whatever the status, so a caller can also see how much a failed or
    // timed-out write moved.
    FT_STATUS Write(const std::string& bytes, std::uint32_t* written = nullptr) {
        const FtTransferEnd end =
            WriteOnLoop(driver, handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (written != nullptr)
            *written = end.Moved;
        return end.Status;
    }
    std::uint32_t Queued() {
        // The odd start value exposes a call that reports FT_OK without storing a count.
        std::uint32_t count = 0xDEAD;
        EXPECT_EQ(driver.FT_GetQueueStatus(handle, &count), FT_OK);
        return count;
    }
    // Polls the queue until `count` bytes are counted: the kernel hands bytes
    // from the master to the slave asynchronously, in well under a millisecond.
    std::uint32_t QueuedOnceArrived(std::uint32_t count) {
        // After 500 ms the last count is returned even if it is too small, so the caller's
        // comparison fails instead of the test hanging. A larger count is returned as it is.
        const auto start = Clock::now();
        std::uint32_t queued = Queued();
        while (queued < count && Since(start) < 500ms) {
            std::this_thread::yield();
            queued = Queued();
        }
        return queued;
    }
    // Callers must keep n within the 256 bytes of the buffer, because the driver is given its
    // address directly.
    std::string Read(std::uint32_t n, FT_STATUS expected = FT_OK) {
        char buffer[256] = {};
        const FtTransferEnd end = ReadOnLoop(driver, handle, buffer, n);
        EXPECT_EQ(end.Status, expected);
        return std::string(buffer, std::min<std::uint32_t>(end.Moved, sizeof buffer));
    }
};

TEST_F(OpenPort, TheProgramsSetUpSucceeds) {
    EXPECT_EQ(driver.FT_SetFlowControl(handle, FT_FLOW_NONE, 0x11, 0x13), FT_OK);
    EXPECT_EQ(driver.FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
              FT_OK);
    EXPECT_EQ(driver.FT_SetBaudRate(handle, 9600), FT_OK);
    EXPECT_EQ(driver.FT_Purge(handle, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(driver.FT_Purge(handle, FT_PURGE_TX), FT_OK);
    EXPECT_EQ(driver.FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(driver.FT_SetTimeouts(handle, 200, 200), FT_OK);
    // Successful calls must leave no error text behind.
    EXPECT_EQ(driver.TakeErrorDetail(), "");
}

// A pty keeps the stop bits, the handshake and the speed it is given (it
// forces 8 bits without parity, so those two are not visible on it).
TEST_F(OpenPort, SettingsReachTheTerminal) {
    struct Row {
        std::uint8_t stopBits;
        std::uint16_t flow;
        std::uint32_t baud;
        bool twoStopBits;
        bool rtsCts;
        bool xonXoff;
        speed_t speed;
    };
    // The rows are ordered so that settings are switched off as well as on: RTS/CTS is set in the
    // second row and must be gone in the third, and XON/XOFF is set in the third and must be gone
    // in the fourth.
    const Row rows[] = {
        {FT_STOP_BITS_1, FT_FLOW_NONE, 9600, false, false, false, B9600},
        {FT_STOP_BITS_2, FT_FLOW_RTS_CTS, 19200, true, true, false, B19200},
        {FT_STOP_BITS_1, FT_FLOW_XON_XOFF, 115200, false, false, true, B115200},
        {FT_STOP_BITS_2, FT_FLOW_NONE, 2400, true, false, false, B2400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.baud);
        ASSERT_EQ(driver.FT_SetDataCharacteristics(handle, FT_BITS_8, row.stopBits, FT_PARITY_NONE),
                  FT_OK);
        ASSERT_EQ(driver.FT_SetFlowControl(handle, row.flow, 0x11, 0x13), FT_OK);
        ASSERT_EQ(driver.FT_SetBaudRate(handle, row.baud), FT_OK);
        // The master's mode ioctls act on the slave's terminal.
        termios mode{};
        ASSERT_EQ(::tcgetattr(pty.MasterFd(), &mode), 0);
        EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, row.twoStopBits);
        EXPECT_EQ((mode.c_cflag & CRTSCTS) != 0, row.rtsCts);
        // Software handshake covers both directions, IXON for output and IXOFF for input, so the
        // two flags must change together.
        EXPECT_EQ((mode.c_iflag & IXON) != 0, row.xonXoff);
        EXPECT_EQ((mode.c_iflag & IXOFF) != 0, row.xonXoff);
        EXPECT_EQ(::cfgetospeed(&mode), row.speed);
    }
}

// Seven data bits cannot be tried here: a pty keeps eight whatever it is
// told, and Qt, reading the mode back, refuses the change.
TEST_F(OpenPort, EveryParityAndStopBitValueOfTheInterfaceIsAccepted) {
    // The ten combinations are checked for acceptance alone, since the pty does not show the
    // parity.
    for (const std::uint8_t stop : {FT_STOP_BITS_1, FT_STOP_BITS_2})
        for (const std::uint8_t parity :
             {FT_PARITY_NONE, FT_PARITY_ODD, FT_PARITY_EVEN, FT_PARITY_MARK, FT_PARITY_SPACE})
            EXPECT_EQ(driver.FT_SetDataCharacteristics(handle, FT_BITS_8, stop, parity), FT_OK)
                << int(stop) << " " << int(parity);
}

TEST_F(OpenPort, RefusesWhatATtyCannotDoAsABadParameter) {
    struct Row {
        const char* what;
        std::function<FT_STATUS(SerialPortDriver&, FT_HANDLE)> call;
    };
    // Each row spoils one argument and keeps the others valid, so the refusal can come from that
    // one alone. In the raw values, stop bits 0 means one and 1 means one and a half. The baud
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer holds.
    const Row rows[] = {
        {"6 data bits", [](auto& d, auto h) { return d.FT_SetDataCharacteristics(h, 6, 0, 0); }},
        {"1.5 stop bits", [](auto& d, auto h) { return d.FT_SetDataCharacteristics(h, 8, 1, 0); }},
        {"parity 5", [](auto& d, auto h) { return d.FT_SetDataCharacteristics(h, 8, 0, 5); }},
        {"DTR/DSR",
         [](auto& d, auto h) { return d.FT_SetFlowControl(h, FT_FLOW_DTR_DSR, 0x11, 0x13); }},
        {"unknown flow",
         [](auto& d, auto h) { return d.FT_SetFlowControl(h, 0x0800, 0x11, 0x13); }},
        {"other XON/XOFF characters",
         [](auto& d, auto h) { return d.FT_SetFlowControl(h, FT_FLOW_XON_XOFF, 0x01, 0x02); }},
        {"baud 0", [](auto& d, auto h) { return d.FT_SetBaudRate(h, 0); }},
        {"baud above 2^31", [](auto& d, auto h) { return d.FT_SetBaudRate(h, 0x80000000u); }},
        {"purge nothing", [](auto& d, auto h) { return d.FT_Purge(h, 0); }},
        {"queue without count", [](auto& d, auto h) { return d.FT_GetQueueStatus(h, nullptr); }},
        {"write without buffer",
         [&](auto& d, auto h) { return WriteOnLoop(d, h, nullptr, 5).Status; }},
        {"read without buffer",
         [&](auto& d, auto h) { return ReadOnLoop(d, h, nullptr, 5).Status; }},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.call(driver, handle), FT_INVALID_PARAMETER) << row.what;
    // The port still works after the refusals.
    EXPECT_EQ(Write("*X01\r"), FT_OK);
    EXPECT_EQ(pty.Receive(5), "*X01\r");
}

TEST_F(OpenPort, WritesReachTheModuleByteForByte) {
    // Every byte value: no CR/LF translation, no echo, no XON/XOFF eaten.
    std::string bytes = "*X01\r";
    // Among these values are carriage return, line feed, XON, XOFF and the interrupt character,
    // which a terminal not in raw mode would translate or act upon. With the frame in front, 261
    // bytes are sent.
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    std::uint32_t written = 0;
    ASSERT_EQ(Write(bytes, &written), FT_OK);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(pty.Receive(bytes.size()), bytes);
    // If the terminal echoed, the bytes sent by the master's side would not be alone in the queue:
    // the written ones would return to it.
    EXPECT_EQ(Queued(), 0u) << "nothing may come back";
}

TEST_F(OpenPort, AWriteNobodyTakesEndsWithOkAfterTheTimeoutAndReportsWhatWentOut) {
    // The second number is the write timeout; the read timeout keeps its 200 ms.
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 200, 80), FT_OK);
    // Far more than the terminal buffers while the module reads nothing.
    std::string bytes(1 << 20, '\0');
    // The repeating alphabet makes a lost or doubled byte visible, since the letters after it no
    // longer match their positions.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    std::uint32_t written = 0;
    const auto start = Clock::now();
    ASSERT_EQ(Write(bytes, &written), FT_OK);
    const auto took = Since(start);
    // The lower bound gives 2 ms for rounding, and the upper one shows that the 80 ms were used
    // and not the 200 ms set for reads.
    EXPECT_GE(took, 78ms);
    EXPECT_LT(took, 180ms);
    // Both bounds are needed: some bytes went out and some stayed behind, so the timeout really
    // cut the write short.
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, bytes.size());
    // Exactly the bytes reported reach the module, and nothing of the rest
    // follows later.
    const std::string arrived = pty.Receive(bytes.size(), 100ms);
    // Receive asks for the full megabyte and so goes on listening until its 100 ms are over. Bytes
    // sent late would be collected too and make the sizes differ.
    EXPECT_EQ(arrived.size(), written);
    EXPECT_EQ(arrived, bytes.substr(0, arrived.size()));
}

// A silent module, or one that takes nothing, must not stall the program:
// while a transfer waits, the event loop goes on.
TEST_F(OpenPort, ATransferThatWaitsLeavesTheEventLoopFree) {
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 200, 200), FT_OK);
    // Both buffers are declared outside the loop because a pending transfer works on the caller's
    // memory and they must outlive it.
    char reply[16] = {};
    const std::string bytes(1 << 20, 'A'); // more than the terminal takes
    struct Row {
        const char* what;
        std::function<void(FtTransferDone)> start;
    };
    const Row rows[] = {
        {"read from a silent module",
         [&](FtTransferDone done) { driver.FT_Read(handle, reply, 9, std::move(done)); }},
        {"write nobody takes",
         [&](FtTransferDone done) {
             driver.FT_Write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                             std::move(done));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts each row with empty queues, so that nothing left from the row before can complete
        // or block the transfer.
        ASSERT_EQ(driver.FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
        std::optional<FtTransferEnd> ended;
        bool timerRan = false;
        bool endedBeforeTimer = false;
        const FtTransferEnd end = test::OnLoop([&](FtTransferDone done) {
            // The end is recorded before it is passed on, so the timer below can tell whether the
            // transfer was already over when it ran.
            row.start([&ended, done = std::move(done)](const FtTransferEnd& e) {
                ended = e;
                done(e);
            });
            // Twenty milliseconds is well inside the 200 ms timeout. The timer can run in that
            // time only if the waiting transfer has given control back to the event loop.
            QTimer::singleShot(20, [&] {
                timerRan = true;
                endedBeforeTimer = ended.has_value();
            });
        });
        EXPECT_TRUE(timerRan) << "a timer due meanwhile did not run while the transfer waited";
        EXPECT_FALSE(endedBeforeTimer) << "the transfer did not wait";
        EXPECT_EQ(end.Status, FT_OK);
    }
}

TEST_F(OpenPort, ATransferWaitsAloneAndEndsWithItsCancelOrTheClose) {
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 300, 200), FT_OK);
    char first[16] = {};
    int told = 0;
    // Started without OnLoop, the read stays pending when the call returns, which leaves the test
    // free to make further calls against it.
    driver.FT_Read(handle, first, 9, [&](const FtTransferEnd&) { ++told; });
    // One at a time: another call while it waits is refused at once.
    char second[16] = {};
    std::optional<FtTransferEnd> refused;
    driver.FT_Read(handle, second, 9, [&](const FtTransferEnd& end) { refused = end; });
    // The refusal must arrive before FT_Read returns, as no event loop runs between that call and
    // this check.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, FT_IO_ERROR);

    // Cancelled, it is never told, and the bytes that come stay for the next read.
    driver.CancelTransfer(handle);
    pty.Send("X01021.5\r");
    EXPECT_EQ(Read(9), "X01021.5\r");
    EXPECT_EQ(told, 0);
    // The cancelled read's buffer is still all zeros, so the reply went to the later read alone.
    EXPECT_EQ(std::string(first, 9), std::string(9, '\0'));

    // Closed while it waits, it ends without its bytes.
    const FtTransferEnd closed = test::OnLoop([&](FtTransferDone done) {
        // The close comes while the read is pending, and it must report that read's end through
        // the callback, with the handle no longer valid as the reason.
        driver.FT_Read(handle, first, 9, std::move(done));
        EXPECT_EQ(driver.FT_Close(handle), FT_OK);
    });
    EXPECT_EQ(closed.Status, FT_INVALID_HANDLE);
    EXPECT_EQ(closed.Moved, 0u);
}

TEST_F(OpenPort, QueueCountsWhatTheModuleSentAndAReadTakesIt) {
    EXPECT_EQ(Queued(), 0u);
    pty.Send("X01025.3\r");
    // The reply is nine bytes long, counting its carriage return.
    EXPECT_EQ(QueuedOnceArrived(9), 9u);
    EXPECT_EQ(Queued(), 9u) << "counting does not consume";
    EXPECT_EQ(Read(9), "X01025.3\r");
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(OpenPort, AReadReturnsAsSoonAsItsBytesCame) {
    // The read timeout is set far above the 300 ms allowed below, so a read that ended by timing
    // out could not pass.
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 900, 200), FT_OK);
    // Five of the nine bytes are sent first. The six that follow complete the nine as R01A0 plus
    // 07D0 and leave a carriage return and an X over.
    pty.Send("R01A0");
    const auto start = Clock::now();
    char buffer[16] = {};
    bool told = false;
    bool waited = false;
    const FtTransferEnd read = test::OnLoop([&](FtTransferDone done) {
        // The flag is captured by reference and set in the callback, so reading it right after the
        // call shows whether the read ended within FT_Read itself.
        driver.FT_Read(handle, buffer, 9, [&told, done](const FtTransferEnd& end) {
            told = true;
            done(end);
        });
        // The rest of the reply follows once the read waits, as from a module.
        waited = !told;
        // A zero timer fires when the event loop next runs, so the remaining bytes are sent after
        // FT_Read has returned.
        QTimer::singleShot(0, [&] { pty.Send("07D0\rX"); });
    });
    const auto took = Since(start);
    EXPECT_TRUE(waited) << "the read ended before the rest of its bytes were sent";
    EXPECT_EQ(read.Status, FT_OK);
    EXPECT_EQ(std::string(buffer, read.Moved), "R01A007D0");
    EXPECT_LT(took, 300ms) << "the read waited for its timeout although the bytes had come";
    EXPECT_EQ(QueuedOnceArrived(2), 2u) << "a read takes no more than it was asked for";
    EXPECT_EQ(Read(2), "\rX");
}

TEST_F(OpenPort, AShortReadEndsWithOkAfterTheTimeout) {
    struct Row {
        std::string sent;
        std::uint32_t timeoutMs;
    };
    // One row gets part of a reply and the other nothing at all; in both, what did come is
    // returned with FT_OK. The different timeouts show that the value set is the one applied.
    const Row rows[] = {{"X01", 120}, {"", 60}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        ASSERT_EQ(driver.FT_SetTimeouts(handle, row.timeoutMs, 200), FT_OK);
        pty.Send(row.sent);
        const auto start = Clock::now();
        EXPECT_EQ(Read(9), row.sent);
        const auto took = Since(start);
        EXPECT_GE(took, std::chrono::milliseconds(row.timeoutMs) - 2ms);
        EXPECT_LT(took, std::chrono::milliseconds(row.timeoutMs) + 100ms);
    }
}

TEST(SerialPortPurge, PurgeRxDropsWhatWaitsInBothBuffers) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // The test's descriptor is opened ahead of the driver, which claims the terminal when it opens
    // the port.
    const int peek = pty.SlaveFd();
    ASSERT_GE(peek, 0);
    SerialPortDriver driver{pty.SlavePath()};
    FT_HANDLE handle = 0;
    ASSERT_EQ(driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 30, 200), FT_OK);
    // The loop body runs at least once, so a want of 0 takes a single reading of the current
    // count.
    auto queued = [&](std::uint32_t want) {
        std::uint32_t count = 0;
        const auto start = Clock::now();
        do
            EXPECT_EQ(driver.FT_GetQueueStatus(handle, &count), FT_OK);
        while (count < want && Since(start) < 500ms);
        return count;
    };

    // Bytes already counted sit in the port's own buffer...
    pty.Send("X01025.3\r");
    // Asking for the count is what moves these nine bytes out of the kernel, so this step must
    // come before the second send.
    ASSERT_EQ(queued(9), 9u);
    // ...and these in the kernel's queue, seen through the test's own
    // descriptor without being pulled in.
    pty.Send("X01-012.5\r");
    int inKernel = 0;
    const auto start = Clock::now();
    // The driver's own count must not be used here, because asking for it would pull the ten bytes
    // into the port's buffer. FIONREAD reports the number waiting and leaves them there.
    while (inKernel < 10 && Since(start) < 500ms)
        ASSERT_EQ(::ioctl(peek, FIONREAD, &inKernel), 0);
    ASSERT_EQ(inKernel, 10);

    ASSERT_EQ(driver.FT_Purge(handle, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(queued(0), 0u);
    char buffer[16] = {};
    // A read is tried besides the count, to catch bytes that survived the purge without being
    // counted. It ends after the 30 ms timeout with nothing moved.
    const FtTransferEnd read = ReadOnLoop(driver, handle, buffer, 9);
    EXPECT_EQ(read.Status, FT_OK);
    EXPECT_EQ(read.Moved, 0u);
    // The port goes on working.
    pty.Send("P01\r");
    EXPECT_EQ(queued(4), 4u);
}

TEST(SerialPortHandles, CallsWithoutTheOpenHandleAreRefused) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialPortDriver driver{pty.SlavePath()};
    char buffer[16] = "*X01\r";
    // Each call gets the handle to try and a place for its count; calls that have no count leave
    // the second argument unused.
    struct Row {
        const char* what;
        std::function<FT_STATUS(FT_HANDLE, std::uint32_t&)> call;
    };
    const Row rows[] = {
        {"flow", [&](FT_HANDLE h, auto&) { return driver.FT_SetFlowControl(h, 0, 0x11, 0x13); }},
        {"data", [&](FT_HANDLE h, auto&) { return driver.FT_SetDataCharacteristics(h, 8, 0, 0); }},
        {"baud", [&](FT_HANDLE h, auto&) { return driver.FT_SetBaudRate(h, 9600); }},
        {"purge", [&](FT_HANDLE h, auto&) { return driver.FT_Purge(h, FT_PURGE_RX); }},
        {"timeouts", [&](FT_HANDLE h, auto&) { return driver.FT_SetTimeouts(h, 200, 200); }},
        {"queue",
         [&](FT_HANDLE h, std::uint32_t& out) { return driver.FT_GetQueueStatus(h, &out); }},
        {"write",
         [&](FT_HANDLE h, std::uint32_t& out) {
             const FtTransferEnd end = WriteOnLoop(driver, h, buffer, 5);
             out = end.Moved;
             return end.Status;
         }},
        {"read",
         [&](FT_HANDLE h, std::uint32_t& out) {
             const FtTransferEnd end = ReadOnLoop(driver, h, buffer, 5);
             out = end.Moved;
             return end.Status;
         }},
    };
    auto refused = [&](FT_HANDLE h, const char* when) {
        for (const Row& row : rows) {
            // The start value 77 tells an untouched count from one that was set to 0.
            std::uint32_t out = 77;
            EXPECT_EQ(row.call(h, out), FT_INVALID_HANDLE) << row.what << " " << when;
            const std::string what = row.what;
            // A count is left alone, except that writes and reads report 0 moved.
            EXPECT_EQ(out, what == "write" || what == "read" ? 0u : 77u) << row.what << " " << when;
        }
    };
    refused(0, "before the open");
    FT_HANDLE handle = 0;
    ASSERT_EQ(driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    // Zero must stay invalid after the open too, since it is the value of a handle that was never
    // filled in.
    refused(0, "with no handle");
    refused(handle + 1, "with another handle");
    // The write was refused three times by now. Asking for one byte with a 20 ms limit would catch
    // output from any of them.
    EXPECT_EQ(pty.Receive(1, 20ms), "") << "a refused write must send nothing";

    FT_HANDLE second = 0;
    // The second open goes to the same driver, so it is refused by the open port itself, and its
    // handle stays 0.
    EXPECT_EQ(driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_DEVICE_NOT_OPENED)
        << "the module is already open";
    EXPECT_EQ(second, 0u);
    // The port is still open here, yet the answer is about the parameter and not about the port in
    // use. The arguments are therefore checked before the state.
    EXPECT_EQ(driver.FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &second), FT_INVALID_PARAMETER);
    EXPECT_EQ(driver.FT_OpenEx("S9040401", 4, &second), FT_INVALID_PARAMETER);
}

// The module is unplugged, or its pty closed, while the program runs.
TEST_F(OpenPort, AfterTheModuleVanishesEveryCallFailsPromptly) {
    pty.CloseMaster();
    char buffer[16] = "*X01\r";
    struct Row {
        const char* what;
        std::function<FT_STATUS()> call;
    };
    std::uint32_t count = 0;
    // Reduces the end of a transfer to its status so that it fits the table, and keeps the byte
    // count for the check in the loop.
    auto moved = [&count](const FtTransferEnd& end) {
        count = end.Moved;
        return end.Status;
    };
    // The read stands first because the loop takes the error text right after it, while the loss
    // of the module is newly noticed.
    const Row rows[] = {
        {"read", [&] { return moved(ReadOnLoop(driver, handle, buffer, 9)); }},
        {"queue", [&] { return driver.FT_GetQueueStatus(handle, &count); }},
        {"write", [&] { return moved(WriteOnLoop(driver, handle, buffer, 5)); }},
        {"purge", [&] { return driver.FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX); }},
        {"baud", [&] { return driver.FT_SetBaudRate(handle, 9600); }},
        {"data", [&] { return driver.FT_SetDataCharacteristics(handle, 8, 0, 0); }},
        {"flow", [&] { return driver.FT_SetFlowControl(handle, 0, 0x11, 0x13); }},
        {"timeouts", [&] { return driver.FT_SetTimeouts(handle, 200, 200); }},
    };
    // The second round shows that the failure lasts: calls made after the loss was noticed and
    // reported must give the same status, just as quickly.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            const auto start = Clock::now();
            count = 77;
            EXPECT_EQ(row.call(), FT_DEVICE_NOT_FOUND) << row.what << " round " << round;
            EXPECT_LT(Since(start), 100ms) << row.what << " round " << round;
            // Converting to a string compares the text; comparing the two literals directly would
            // compare their addresses.
            if (row.what == std::string("read") || row.what == std::string("write")) {
                EXPECT_EQ(count, 0u) << row.what;
            }
            if (round == 0 && row.what == std::string("read")) {
                const std::string detail = driver.TakeErrorDetail();
                EXPECT_NE(detail.find(pty.SlavePath()), std::string::npos) << detail;
                EXPECT_NE(detail.find("gone"), std::string::npos) << detail;
            }
        }
    }
    // The text was taken after the first of the sixteen calls, so the fifteen failures that
    // followed added no new one.
    EXPECT_EQ(driver.TakeErrorDetail(), "") << "reading the detail clears it";
}

TEST_F(OpenPort, AReadWaitingWhenTheModuleVanishesEndsAtOnce) {
    // The long read timeout separates an end caused by the hang-up, expected within 200 ms, from
    // one caused by waiting.
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 900, 200), FT_OK);
    pty.Send("X01");
    const auto start = Clock::now();
    char buffer[16] = {};
    const FtTransferEnd read = test::OnLoop([&](FtTransferDone done) {
        driver.FT_Read(handle, buffer, 9, std::move(done));
        // Unplugged while the read waits for the rest.
        QTimer::singleShot(0, [&] { pty.CloseMaster(); });
    });
    const auto took = Since(start);
    EXPECT_EQ(read.Status, FT_DEVICE_NOT_FOUND);
    // Three bytes had been sent before the hang-up, but a read that fails reports none of them as
    // moved.
    EXPECT_EQ(read.Moved, 0u);
    EXPECT_LT(took, 200ms);
}

} // namespace
} // namespace kelvora
