// The log's file: appended to, never truncated, written through at once.
#include "record/append_only_file.h"
#include "record/lock_holder.h"
#include "support/fifo_rescue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvora {
namespace {

// Reads through a file handle of its own, so it sees only what has reached the system and nothing
// that a writer still holds back. The marker for a file that cannot be opened differs from every
// text the tests expect.
std::string Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

// Replaces what the file had. The bytes are written out by the time Put returns, as the QFile
// closes at its end. A failed assertion leaves only Put, not the test that called it.
void Put(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

TEST(AppendOnlyFile, WhatWasThereStaysAndNewBytesAreReadableAtOnce) {
    // A missing file and an empty one both count as empty. EndsMidLine depends on the last byte:
    // "a,b\n1," ends in a comma, not a line end.
    const struct {
        const char* Name;
        std::optional<std::string> Existing; // none: no file yet
        bool WasEmpty;
        bool EndsMidLine;
    } rows[] = {
        {"no file", std::nullopt, true, false},
        {"empty file", "", true, false},
        {"whole lines", "a,b\n1,2\n", false, false},
        {"a line cut short", "a,b\n1,", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir dir;
        const QString path = dir.filePath("log.csv");
        if (row.Existing)
            Put(path, *row.Existing);

        AppendOnlyFile file;
        ASSERT_TRUE(file.Open(path)) << file.Error().toStdString();
        EXPECT_EQ(file.WasEmpty(), row.WasEmpty);
        EXPECT_EQ(file.EndsMidLine(), row.EndsMidLine);
        ASSERT_TRUE(file.Append("x\n"));
        // Before any sync or close: nothing waits in a buffer of ours.
        EXPECT_EQ(Contents(path), row.Existing.value_or("") + "x\n");
        // Append hands the bytes to the system but does not wait for the disk; that is left to
        // Sync.
        EXPECT_TRUE(file.Unsynced());
    }
}

TEST(AppendOnlyFile, FoldersAreMadeAndTheFileIsReadableByAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/log.csv");
    // The mask belongs to the whole process, so it is fixed for Open alone and put back before an
    // assertion can end the test.
    const mode_t previous = ::umask(022);
    AppendOnlyFile file;
    const bool opened = file.Open(path);
    ::umask(previous);
    ASSERT_TRUE(opened) << file.Error().toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // 0666 without the bits of the mask 022 gives 0644; the & 0777 drops the file's type from the
    // mode.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(AppendOnlyFile, ASecondWriterIsRefusedWhileTheFirstHoldsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    AppendOnlyFile first;
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(first.Append("a\n"));

    // Two objects in one process are enough: a flock belongs to the opened file, not to the
    // process, so the second is refused just as another program would be.
    AppendOnlyFile second;
    EXPECT_FALSE(second.Open(path));
    EXPECT_FALSE(second.IsOpen());
    // The holder found is this very process, as it has the file open through the first object.
    EXPECT_EQ(second.LockedBy(), std::optional<std::int64_t>(::getpid()));
    EXPECT_EQ(second.Error(), ProcessDescription(::getpid()) + " is recording to it");
    // The line above builds its text with the same function as the code under test; this one pins
    // down how that text begins.
    EXPECT_TRUE(second.Error().startsWith(QString("process %1 (").arg(::getpid())))
        << second.Error().toStdString();
    // The first goes on alone; once it closes, the file is free.
    ASSERT_TRUE(first.Append("b\n"));
    EXPECT_EQ(Contents(path), "a\nb\n");
    first.Close();
    // The object that was refused can be used again, and a successful Open clears the holder it
    // had noted.
    ASSERT_TRUE(second.Open(path)) << second.Error().toStdString();
    EXPECT_EQ(second.LockedBy(), std::nullopt);

    // A device is shared: nothing locks /dev/null.
    AppendOnlyFile nothing;
    AppendOnlyFile nothingToo;
    EXPECT_TRUE(nothing.Open("/dev/null"));
    EXPECT_TRUE(nothingToo.Open("/dev/null")) << nothingToo.Error().toStdString();
}

// Gives the search a made-up table as text, so cases can be tried that real locks would hardly
// produce on demand.
TEST(LockHolder, TheFlockOfTheFileIsFoundInTheKernelsTable) {
    // The table writes the device in hexadecimal, fe:01, and after it the inode in decimal, 1573.
    const dev_t device = makedev(0xfe, 0x01);
    // In "among others" each wrong line differs in one thing: the lock's type, the inode, the
    // device, or the arrow of a process still waiting. When no line has the right device, a lock
    // on the same inode elsewhere counts only if it is the only one: one gives 77, two give
    // nothing rather than a guess.
    const struct {
        const char* Name;
        std::string Table;
        std::optional<std::int64_t> Holder;
    } rows[] = {
        {"held", "1: FLOCK  ADVISORY  WRITE 4321 fe:01:1573 0 EOF\n", 4321},
        {"among others",
         "1: POSIX  ADVISORY  WRITE 11 fe:01:1573 0 EOF\n"
         "2: FLOCK  ADVISORY  WRITE 12 fe:01:1574 0 EOF\n"
         "3: FLOCK  ADVISORY  WRITE 13 08:01:1573 0 EOF\n"
         "4: FLOCK  ADVISORY  WRITE 4321 fe:01:1573 0 EOF\n"
         "4: -> FLOCK  ADVISORY  WRITE 99 fe:01:1573 0 EOF\n",
         4321},
        {"only a waiter", "4: -> FLOCK  ADVISORY  WRITE 99 fe:01:1573 0 EOF\n", std::nullopt},
        {"a POSIX lock", "1: POSIX  ADVISORY  WRITE 11 fe:01:1573 0 EOF\n", std::nullopt},
        {"another device alone names the inode", "1: FLOCK  ADVISORY  WRITE 77 00:2d:1573 0 EOF",
         77},
        {"two other devices name it",
         "1: FLOCK  ADVISORY  WRITE 77 00:2d:1573 0 EOF\n"
         "2: FLOCK  ADVISORY  WRITE 78 00:2e:1573 0 EOF\n",
         std::nullopt},
        {"not a table", "garbage\n1: FLOCK ADVISORY WRITE x fe:01:1573 0 EOF\n\n", std::nullopt},
        {"no process", "1: FLOCK  ADVISORY  WRITE -1 fe:01:1573 0 EOF\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(FlockHolderIn(row.Table, device, 1573), row.Holder);
    }
}

TEST(AppendOnlyFile, SyncsOnlyWhatIsUnsynced) {
    QTemporaryDir dir;
    AppendOnlyFile file;
    ASSERT_TRUE(file.Open(dir.filePath("log.csv")));
    // With nothing written since Open, Sync succeeds without doing anything, and Syncs does not
    // count it.
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(file.Syncs(), 0);
    ASSERT_TRUE(file.Append("x\n"));
    EXPECT_TRUE(file.Sync());
    EXPECT_FALSE(file.Unsynced());
    EXPECT_TRUE(file.Sync());
    // Three calls but one count: only the call after Append had something to sync.
    EXPECT_EQ(file.Syncs(), 1);
}

TEST(AppendOnlyFile, FailuresGiveTheSystemsReason) {
    AppendOnlyFile full;
    // This device opens like any other and fails each write for lack of space, which gives a full
    // disk without filling one.
    ASSERT_TRUE(full.Open("/dev/full"));
    EXPECT_FALSE(full.Append("x\n"));
    EXPECT_EQ(full.Error(), "No space left on device");

    // A folder in the path that is a file.
    QTemporaryDir dir;
    Put(dir.filePath("plain"), "keep\n");
    AppendOnlyFile blocked;
    EXPECT_FALSE(blocked.Open(dir.filePath("plain/log.csv")));
    EXPECT_FALSE(blocked.IsOpen());
    EXPECT_EQ(blocked.Error(), "Not a directory");
    // The failed attempt must not have replaced or changed the file that stood in the folder's
    // place.
    EXPECT_EQ(Contents(dir.filePath("plain")), "keep\n");

    AppendOnlyFile folder;
    EXPECT_FALSE(folder.Open(dir.path()));
    EXPECT_EQ(folder.Error().toStdString(), "it is a folder, not a file to record to");
}

TEST(AppendOnlyFile, AFifoIsWrittenOnlyWhileAProgramReadsIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("log.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        // Nobody reads it: refused at once, where waiting for a reader would
        // hold the program's start (and its signals) for as long as none came.
        const test::FifoRescue rescue(QFile::encodeName(fifo).toStdString(), O_RDONLY);
        AppendOnlyFile unread;
        EXPECT_FALSE(unread.Open(fifo));
        EXPECT_FALSE(unread.IsOpen());
        EXPECT_EQ(unread.Error().toStdString(), "it is a FIFO (named pipe) that no program reads");
    }

    // Opened without blocking, as a plain open for reading would wait for a writer that only comes
    // two lines on. It has to come before Open, which refuses a FIFO without a reader.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    AppendOnlyFile read;
    ASSERT_TRUE(read.Open(fifo)) << read.Error().toStdString();
    EXPECT_TRUE(read.WasEmpty());
    EXPECT_TRUE(read.Append("line\n"));
    char bytes[16] = {};
    // The five bytes of "line\n" are there at once, and the pipe is empty again for the filling
    // below.
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), 5);
    EXPECT_TRUE(read.Sync()); // nothing to sync on a pipe

    // A reader that stops reading: a full pipe is a failure, not a wait. (If
    // the writer waits after all, the reader drains the pipe after a few
    // seconds, so that the test fails instead of hanging.)
    std::mutex mutex;
    // Wakes the drain thread as soon as the filling is over; done, guarded by the mutex, tells a
    // real end from a chance wake-up.
    std::condition_variable ended;
    bool done = false;
    // In the good case the thread only waits and returns without reading, so the pipe really
    // fills. After three seconds it takes the writer to be stuck and empties the pipe every 10 ms
    // until done is set.
    std::thread drain([&] {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, std::chrono::seconds(3), [&] { return done; }))
            return;
        while (!ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; }))
            while (::read(reader, bytes, sizeof bytes) > 0) {
            }
    });
    // 64 lines of 4096 bytes make 256 KiB, well over the usual 64 KiB of a Linux pipe, so Append
    // should fail at about the 17th line.
    const std::string line(4096, 'x');
    bool full = false;
    for (int i = 0; i < 64 && !full; ++i)
        full = !read.Append(line);
    {
        // Held only for this block: the thread needs the mutex to wake up, and joining it with the
        // mutex held would never end.
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    // Joined before the reader is closed, because the thread may still be reading from it.
    drain.join();
    EXPECT_TRUE(full);
    EXPECT_EQ(read.Error().toStdString(),
              "the program reading this FIFO (named pipe) does not keep up");
    ::close(reader);
}

TEST(AppendOnlyFile, NoSocketOrFolderIsOpenedToRecordTo) {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    // The address was zeroed, so the copied path is ended by a zero byte as long as it is shorter
    // than sun_path.
    std::copy(name.begin(), name.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder; nobody has to listen on it for
    // this test.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    AppendOnlyFile socket;
    EXPECT_FALSE(socket.Open(socketPath));
    EXPECT_EQ(socket.Error().toStdString(), "it is a socket, not a file to record to");
    ::close(listener);
}

} // namespace
} // namespace kelvora
