/*
 * Checks that a posted callback runs only when Qt delivers the queued events, and only while it is
 * armed. The tests call sendPostedEvents themselves, so each delivery happens at a known line.
 */
#include "link/serial/queued_callback.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kelvora {
namespace {

TEST(QueuedCallback, RunsOnlyFromTheEventLoopAndOnlyWhileArmed) {
    QueuedCallback callback;
    int first = 0;
    int second = 0;
    // Posted with nothing armed. Were this call kept, the Arm that follows would inherit it and
    // the count would reach 3, not 2.
    callback.Post();
    QCoreApplication::sendPostedEvents();

    callback.Arm([&] { ++first; });
    callback.Post();
    callback.Post();
    EXPECT_EQ(first, 0) << "called from inside Post";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(first, 2);

    // Queued, then disarmed or armed anew: the old call is dropped.
    callback.Post();
    callback.Disarm();
    QCoreApplication::sendPostedEvents();
    callback.Post();
    callback.Arm([&] { ++second; });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(QueuedCallback, TheCallMayDestroyItsOwner) {
    auto owner = std::make_unique<QueuedCallback>();
    int calls = 0;
    owner->Arm([&] {
        ++calls;
        owner.reset();
    });
    // Both calls are queued before the first one runs and destroys the object.
    owner->Post();
    owner->Post();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 1) << "the second call went with its owner";
    EXPECT_EQ(owner, nullptr);
}

} // namespace
} // namespace kelvora
