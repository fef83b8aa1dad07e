// The Qt event loop's scheduler: each action once, in time order, from the
// loop and never from inside the call that scheduled it; a cancelled one never.
#include "sequence/qt_scheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvora {
namespace {

// Turns the loop until `done` holds: zero-delay actions only, so nothing waits.
bool Turn(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i)
        QCoreApplication::processEvents();
    return done();
}

TEST(QtScheduler, RunsEachActionOnceFromTheLoopAndNeverACancelledOne) {
    QtScheduler scheduler;
    std::string ran;
    scheduler.After(0, [&] {
        ran += 'a';
        // Scheduled from an action: runs at a later turn, after this one.
        scheduler.After(0, [&] { ran += 'c'; });
        ran += 'A';
    });
    const Scheduler::Token cancelled = scheduler.After(0, [&] { ran += 'x'; });
    scheduler.After(0, [&] { ran += 'b'; });
    scheduler.Cancel(cancelled);
    // Cancelling twice, or what has run, is nothing.
    scheduler.Cancel(cancelled);
    EXPECT_EQ(ran, "");
    ASSERT_TRUE(Turn([&] { return ran.size() == 4; })) << ran;
    EXPECT_EQ(ran, "aAbc");
    Turn([] { return false; });
    EXPECT_EQ(ran, "aAbc");
}

TEST(QtScheduler, AnActionMayCancelAnotherThatIsDueAndGoneItRunsNone) {
    std::string ran;
    {
        QtScheduler scheduler;
        Scheduler::Token second = 0;
        scheduler.After(0, [&] {
            ran += 'a';
            scheduler.Cancel(second);
        });
        second = scheduler.After(0, [&] { ran += 'x'; });
        scheduler.After(0, [&] { ran += 'b'; });
        ASSERT_TRUE(Turn([&] { return ran.size() == 2; }));
        std::optional<QtScheduler> gone(std::in_place);
        gone->After(0, [&] { ran += 'y'; });
        gone.reset();
    }
    Turn([] { return false; });
    EXPECT_EQ(ran, "ab");
}

} // namespace
} // namespace kelvora
