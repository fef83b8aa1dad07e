// A file that refuses the log: one report, no more writes, and the run goes on.
#include "log_format/csv_log_reader.h"
#include "record/recording_messages.h"
#include "record/support/recorder_rig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace kelvora {
namespace {

using test::RecorderRig;

TEST(RecorderFailure, AFullDeviceStopsTheRecordingOnceAndTheRunPollsOn) {
    RecorderRig r;
    r.Rig.Start(20.0);
    // The header is the first write, and the device takes none.
    EXPECT_TRUE(r.Recorder.Start("/dev/full"));
    EXPECT_EQ(r.Failures, (std::vector<QString>{"/dev/full: No space left on device"}));
    EXPECT_FALSE(r.Recorder.Recording());
    EXPECT_EQ(r.Recorder.Path(), "/dev/full");
    EXPECT_EQ(RecordingStoppedMessage("/dev/full", "No space left on device"),
              "Recording to /dev/full stopped: No space left on device");

    const std::size_t exchanges = r.Rig.Events.Taken.size();
    r.Rig.Loop.RunFor(10'000);
    r.Rig.Settle();
    ASSERT_TRUE(test::SetAndWait(r.Rig.Run, r.Rig.Loop, "30").Result == RequestResult::Sent);
    EXPECT_EQ(r.Rig.Events.Taken.size(), exchanges + 6); // five polls and the Set's reading
    EXPECT_EQ(r.Failures.size(), 1u);
    EXPECT_FALSE(r.SyncTimer.Enabled());

    // A later start opens the file it is given.
    ASSERT_TRUE(r.Start());
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    EXPECT_EQ(r.Events(), (std::vector<std::string>{
                              "recording started",
                              "connected: Heat/Cool Module, serial S9040401, limits -20.0 to "
                              "100.0 \xC2\xB0"
                              "C"}));
    EXPECT_EQ(r.Records().size(), 3u);
}

// The process may write no file beyond `bytes` while it lives; a write
// across the limit fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

TEST(RecorderFailure, AWriteCutShortIsTakenBackToTheLastWholeLineAndReportedOnce) {
    RecorderRig r;
    const rlim_t limit = 1000;
    std::size_t exchanges = 0;
    {
        // The write that crosses the limit goes out in part; the next fails.
        const FileSizeLimit small(limit);
        ASSERT_TRUE(r.Start());
        r.Rig.Start(20.0);
        r.Rig.Loop.RunFor(60'000);
        r.Rig.Settle();
        exchanges = r.Rig.Events.Taken.size();
    }
    const QString expected = r.Path() + ": File too large; the line it cut short was removed";
    EXPECT_EQ(r.Failures, (std::vector<QString>{expected}));
    EXPECT_FALSE(r.Recorder.Recording());
    EXPECT_EQ(exchanges, 31u); // the start-up's reading and a poll every 2 s

    // Every whole line that went out is there, and nothing of the one cut short.
    const std::string bytes = test::FileBytes(r.Path());
    ASSERT_FALSE(bytes.empty());
    EXPECT_LT(bytes.size(), limit);
    EXPECT_GT(bytes.size(), limit - 60); // a line is a few dozen bytes
    EXPECT_EQ(bytes.back(), '\n');
    const std::vector<std::string> lines = r.Lines();
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(r.Events().front(), "recording started");
    for (std::size_t i = 5; i < lines.size(); ++i) // the polls
        EXPECT_EQ(test::SplitLogLine(lines[i]).Channel2, "21.5") << lines[i];

    // Nothing more is written, and the run goes on.
    r.Rig.Loop.RunFor(10'000);
    r.Rig.Settle();
    EXPECT_EQ(test::FileBytes(r.Path()), bytes);
    EXPECT_EQ(r.Rig.Events.Taken.size(), exchanges + 5);
    EXPECT_EQ(r.Failures.size(), 1u);

    // A recording started again goes on from the last whole line: the log
    // reads back with no line damaged.
    ASSERT_TRUE(r.Start());
    r.Rig.Loop.RunFor(4000);
    r.Rig.Settle();
    r.Recorder.Stop();
    const CsvLog log = ReadCsvLog(test::FileBytes(r.Path()));
    EXPECT_TRUE(log.Summary.Ok());
    EXPECT_EQ(log.Summary.Skipped, 0u) << log.Summary.FirstBadReason;
    EXPECT_EQ(log.Records.size(), lines.size() - 1 + 5); // started, connected, 2 polls, stopped
    EXPECT_EQ(r.Failures.size(), 1u);
}

TEST(RecorderFailure, AFileThatCannotBeOpenedIsAnErrorOfTheStartAlone) {
    RecorderRig r;
    QFile plain(r.Dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    QString error;
    const QString path = r.Dir.filePath("plain/run.csv");
    EXPECT_FALSE(r.Recorder.Start(path, &error));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_EQ(RecordingNotStartedMessage(path, error),
              "Recording to " + path + " could not start: Not a directory");
    EXPECT_FALSE(r.Recorder.Recording());
    EXPECT_TRUE(r.Failures.empty());
    r.Rig.Start(20.0);
    r.Rig.Loop.RunFor(2000);
    r.Rig.Settle();
    EXPECT_TRUE(r.Failures.empty());
}

TEST(RecorderFailure, ALogDeletedMidRunIsNoticedAtTheSyncSaidOnceAndStartedAgain) {
    const struct {
        const char* Name;
        std::function<void(const QString& path)> Remove;
        QString Why;
    } rows[] = {
        {"the file deleted", [](const QString& path) { QFile::remove(path); },
         "the file was deleted"},
        {"its folder removed",
         [](const QString& path) { QDir(QFileInfo(path).path()).removeRecursively(); },
         "its folder was removed"},
        {"the file moved away",
         [](const QString& path) { QFile::rename(path, path + QStringLiteral(".old")); },
         "the file was moved away"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        RecorderRig r;
        ASSERT_TRUE(r.Start());
        r.Rig.Start(20.0);
        r.Rig.Loop.RunFor(10'000);
        row.Remove(r.Path());

        // At the next sync, within a minute.
        r.Rig.Loop.RunFor(RunRecorder::SyncIntervalMs);
        EXPECT_EQ(r.Failures, (std::vector<QString>{r.Path() + ": " + row.Why +
                                                    "; a new file was started in its place"}));
        EXPECT_TRUE(r.Recorder.Recording());
        EXPECT_EQ(r.Recorder.Path(), r.Path());
        // The new file is a recording of its own, and goes on with the run.
        r.Rig.Loop.RunFor(5 * 60'000);
        EXPECT_EQ(r.Failures.size(), 1u);
        const std::vector<std::string> lines = r.Lines();
        ASSERT_GT(lines.size(), 100u);
        EXPECT_EQ(lines[0], "time_utc,elapsed_s,channel1_C,channel2_C,setpoint_C,event");
        EXPECT_EQ(r.Events()[0], "recording started");
    }
}

TEST(RecorderFailure, ALogThatCannotBeStartedAgainIsSaidOnce) {
    RecorderRig r;
    ASSERT_TRUE(r.Start());
    r.Rig.Start(20.0);
    r.Rig.Loop.RunFor(10'000);
    // Its folder gone, and a file where the folder was.
    const QString folder = QFileInfo(r.Path()).path();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    r.Rig.Loop.RunFor(RunRecorder::SyncIntervalMs);
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_TRUE(r.Failures[0].startsWith(
        r.Path() + ": its folder was removed, and no new file can be started there: "));
    EXPECT_FALSE(r.Recorder.Recording());
    r.Rig.Loop.RunFor(5 * 60'000);
    EXPECT_EQ(r.Failures.size(), 1u);
}

} // namespace
} // namespace kelvora
