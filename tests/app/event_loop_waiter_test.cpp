/*
 * Checks that a wait lasts its full time while Qt's event loop keeps running, across a wrap of the
 * tick count, through a request to quit and for a length of zero. The waiter reads time through a
 * TickSource, which lets a test shift the real count. The elapsed time is measured separately with
 * QElapsedTimer, so an error in the tick arithmetic cannot hide itself.
 */
#include "app/event_loop_waiter.h"
#include "clock/system_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace kelvora {
namespace {

// The real tick count shifted close to its wrap.
class ShiftedTicks final : public TickSource {
public:
    explicit ShiftedTicks(std::uint32_t shift) : m_shift(shift) {}
    // Unsigned addition wraps modulo 2^32, so the sum passes from 0xFFFFFFFF to 0 as a 32-bit tick
    // count does.
    std::uint32_t GetTickCount() override { return m_real.GetTickCount() + m_shift; }

private:
    QtTickSource m_real;
    std::uint32_t m_shift;
};

// Processor time used by the process, not time passed: a thread blocked in the event loop adds
// next to nothing to it.
double CpuMilliseconds() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

TEST(EventLoopWaiter, WaitsItsTimeAcrossTheWrapWhileDispatchingMessages) {
    ShiftedTicks ticks(0xFFFFFFFFu - 20); // wraps 20 ms into the wait
    EventLoopWaiter waiter(ticks);
    bool dispatched = false;
    QTimer::singleShot(10, qApp, [&] { dispatched = true; });
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuMilliseconds();
    waiter.WaitWithMessages(120);
    EXPECT_GE(clock.elapsed(), 120);
    EXPECT_LT(clock.elapsed(), 400);
    EXPECT_TRUE(dispatched);
    // Blocking in the loop, not spinning: a small fraction of the wait.
    EXPECT_LT(CpuMilliseconds() - cpuBefore, 30.0);
}

TEST(EventLoopWaiter, DoesNotEndEarlyWhenTheApplicationIsAskedToQuit) {
    QtTickSource ticks;
    EventLoopWaiter waiter(ticks);
    // The quit request arrives at 5 ms, well inside the wait, which must still last its 60 ms.
    QTimer::singleShot(5, qApp, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    waiter.WaitWithMessages(60);
    EXPECT_GE(clock.elapsed(), 60);
}

TEST(EventLoopWaiter, ReturnsAtOnceForZero) {
    QtTickSource ticks;
    EventLoopWaiter waiter(ticks);
    QElapsedTimer clock;
    clock.start();
    waiter.WaitWithMessages(0);
    EXPECT_LT(clock.elapsed(), 5);
}

} // namespace
} // namespace kelvora
