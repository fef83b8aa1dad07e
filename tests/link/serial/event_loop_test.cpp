#include "link/serial/serial_port_driver.h"
#include "pty_pair.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>

namespace kelvora {
namespace {

// CPU time this process has used, user and system.
std::chrono::microseconds CpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto micro = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return micro(usage.ru_utime) + micro(usage.ru_stime);
}

// The program waits in Qt's event loop between calls, where the port's own
// notifier watches the descriptor. A hung-up tty is readable for ever; the
// wait must not spin on it.
TEST(SerialPortInTheEventLoop, AVanishedModuleDoesNotKeepTheWaitBusy) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialPortDriver driver{pty.SlavePath()};
    FT_HANDLE handle = 0;
    ASSERT_EQ(driver.FT_OpenEx("S9040401", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    ASSERT_EQ(driver.FT_SetTimeouts(handle, 200, 200), FT_OK);

    pty.CloseMaster();
    const auto cpuBefore = CpuTime();
    QEventLoop wait;
    QTimer::singleShot(150, &wait, &QEventLoop::quit);
    wait.exec();
    const auto cpuUsed = CpuTime() - cpuBefore;
    EXPECT_LT(cpuUsed, std::chrono::milliseconds(50)) << "the wait spun on the dead port";

    std::uint32_t queued = 0;
    EXPECT_EQ(driver.FT_GetQueueStatus(handle, &queued), FT_DEVICE_NOT_FOUND);
    EXPECT_NE(driver.TakeErrorDetail().find(pty.SlavePath()), std::string::npos);
}

} // namespace
} // namespace kelvora
