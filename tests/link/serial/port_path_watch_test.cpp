#include "link/serial/port_path_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace kelvora {
namespace {

constexpr int WaitMs = 5000;

// A temporary directory where the test makes, removes and retargets the port
// path, with a watch on it that counts its wakes. A second watcher of the
// test's own tells when the directory's change has reached the event loop,
// so that "no wake" is checked after the event, not after a guessed time.
struct PortPathWatchTest : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath("kelvora");
    PortPathWatch watch{path.toStdString()};
    int wakes = 0;
    QFileSystemWatcher witness;
    int witnessed = 0;
    // What the witness had seen before the test's last change.
    int witnessedBefore = 0;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        witness.addPath(dir.path());
        QObject::connect(&witness, &QFileSystemWatcher::directoryChanged, [this] { ++witnessed; });
    }

    void Start() {
        watch.Start([this] { ++wakes; });
    }
    void Make(const QString& file) {
        witnessedBefore = witnessed;
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    void Remove(const QString& file) {
        witnessedBefore = witnessed;
        ASSERT_EQ(std::remove(QFile::encodeName(file)), 0);
    }
    // Points the path at `target` in one step, as udev replaces a symlink.
    void Link(const QString& target) {
        witnessedBefore = witnessed;
        const QByteArray next = QFile::encodeName(dir.filePath("kelvora.next"));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), next.constData()), 0);
        ASSERT_EQ(std::rename(next.constData(), QFile::encodeName(path).constData()), 0);
    }
    // Waits until the test's last change has reached the event loop, then
    // lets the watch's queued calls run.
    void Settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed > witnessedBefore; }, WaitMs));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    bool WakesReach(int count) {
        return QTest::qWaitFor([&] { return wakes >= count; }, WaitMs);
    }
};

TEST_F(PortPathWatchTest, ThePathAppearingWakesOnceAndOtherFilesNever) {
    Start();
    Make(dir.filePath("ttyS0"));
    Settle();
    EXPECT_EQ(wakes, 0) << "another file in the directory";

    Make(path);
    ASSERT_TRUE(WakesReach(1));
    Make(dir.filePath("ttyS1"));
    Settle();
    Remove(dir.filePath("ttyS1"));
    Settle();
    EXPECT_EQ(wakes, 1) << "the path is still the same";
}

TEST_F(PortPathWatchTest, APresentPathIsTheBaselineAndOnlyItsChangeWakes) {
    Make(dir.filePath("ttyUSB0"));
    Make(dir.filePath("ttyUSB1"));
    Link(dir.filePath("ttyUSB0"));
    // Present from the start, as when the module stops answering but stays.
    Start();
    Make(dir.filePath("ttyACM0"));
    Settle();
    EXPECT_EQ(wakes, 0);

    Link(dir.filePath("ttyUSB1"));
    ASSERT_TRUE(WakesReach(1));
    Settle();
    EXPECT_EQ(wakes, 1);
}

TEST_F(PortPathWatchTest, RemovedThenMadeAgainWakesOnlyWhenItIsBack) {
    Make(dir.filePath("ttyUSB0"));
    Link(dir.filePath("ttyUSB0"));
    Start();
    Remove(path);
    Settle();
    EXPECT_EQ(wakes, 0) << "gone is not back";

    // Back at the same node: a new symlink, so a new arrival.
    Link(dir.filePath("ttyUSB0"));
    ASSERT_TRUE(WakesReach(1));
    Settle();
    EXPECT_EQ(wakes, 1);
}

TEST_F(PortPathWatchTest, AfterStopNothingWakesNotEvenACallAlreadyQueued) {
    Start();
    Make(path);
    // The change reaches the watch, which queues its call; Stop comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed > witnessedBefore; }, WaitMs));
    watch.Stop();
    QCoreApplication::sendPostedEvents();
    Remove(path);
    Settle();
    Make(path);
    Settle();
    EXPECT_EQ(wakes, 0);

    // Started again, the path as it is now is the baseline.
    Start();
    Make(dir.filePath("other"));
    Settle();
    EXPECT_EQ(wakes, 0);
    Remove(path);
    Settle();
    Make(path);
    EXPECT_TRUE(WakesReach(1));
}

// udev removes /dev/serial/by-id when its last symlink goes.
TEST_F(PortPathWatchTest, APathWhoseDirectoryGoesAndComesBackIsStillWatched) {
    const QString byId = dir.filePath("by-id");
    ASSERT_TRUE(QDir().mkpath(byId));
    const QString link = byId + "/usb-Module_S9040401-if00-port0";
    PortPathWatch deep{link.toStdString()};
    int deepWakes = 0;
    Make(link);
    deep.Start([&] { ++deepWakes; });

    Remove(link);
    witnessedBefore = witnessed;
    ASSERT_TRUE(QDir().rmdir(byId));
    Settle();
    witnessedBefore = witnessed;
    ASSERT_TRUE(QDir().mkdir(byId));
    Settle();
    EXPECT_EQ(deepWakes, 0);
    Make(link);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deepWakes == 1; }, WaitMs));
}

} // namespace
} // namespace kelvora
