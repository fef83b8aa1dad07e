// The log's file: appended to, never truncated, written through at once.
#include "record/append_only_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvora {
namespace {

std::string Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll().toStdString();
}

void Put(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

TEST(AppendOnlyFile, WhatWasThereStaysAndNewBytesAreReadableAtOnce) {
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
        EXPECT_TRUE(file.Unsynced());
    }
}

TEST(AppendOnlyFile, FoldersAreMadeAndTheFileIsReadableByAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/log.csv");
    const mode_t previous = ::umask(022);
    AppendOnlyFile file;
    const bool opened = file.Open(path);
    ::umask(previous);
    ASSERT_TRUE(opened) << file.Error().toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(AppendOnlyFile, SyncsOnlyWhatIsUnsynced) {
    QTemporaryDir dir;
    AppendOnlyFile file;
    ASSERT_TRUE(file.Open(dir.filePath("log.csv")));
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(file.Syncs(), 0);
    ASSERT_TRUE(file.Append("x\n"));
    EXPECT_TRUE(file.Sync());
    EXPECT_FALSE(file.Unsynced());
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(file.Syncs(), 1);
}

TEST(AppendOnlyFile, FailuresGiveTheSystemsReason) {
    AppendOnlyFile full;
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
    EXPECT_EQ(Contents(dir.filePath("plain")), "keep\n");

    AppendOnlyFile folder;
    EXPECT_FALSE(folder.Open(dir.path()));
    EXPECT_EQ(folder.Error(), "Is a directory");
}

} // namespace
} // namespace kelvora
