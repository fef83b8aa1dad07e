/*
 * Checks the two steps a run's state goes through on disk: turning the record into JSON and back,
 * and replacing and reading the small file that holds such a text. Reading is strict in both. A
 * text that breaks a rule gives no record at all rather than a partial one, and a path that is not
 * a plain file within the caller's size bound gives no bytes. Replacing reports failure as a text,
 * and an empty text means success.
 */
#include "host_runs/run_state_record.h"
#include "host_runs/small_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

TEST(RunStateRecord, ReadsOnlyWhatWasWritten) {
    RunStateRecord full;
    full.Model = QStringLiteral("Heat/Cool Module");
    full.Link = QStringLiteral("NOT_RESPONDING");
    full.Channels = {{1, 21.5, false, 1'797'000'000'000},
                     {2, std::nullopt, true, 1'797'000'000'002}};
    // This record sets every field the test knows of, with a set point below zero and an open
    // channel that has no temperature. The other keeps its defaults except for the link, so absent
    // values have to survive the round trip as well.
    full.SetPoint = -12.5;
    full.PublicView = true;
    RunStateRecord starting;
    starting.Link = QStringLiteral("STARTING");
    for (const RunStateRecord& record : {full, starting}) {
        SCOPED_TRACE(WriteRunStateRecord(record).toStdString());
        EXPECT_EQ(ReadRunStateRecord(WriteRunStateRecord(record)), record);
    }
    // A field the reader does not know is passed over, and a missing set point is allowed.
    EXPECT_TRUE(ReadRunStateRecord(R"({"version":1,"model":"","link":"RUNNING","channels":[],)"
                                   R"("public_view":false,"later":{"kept":"for a newer one"}})"));

    // Past the first two, which are no objects, the rows depart from an acceptable record in one
    // place: a wrong type, a line break in the model, an unknown link word, channel 3, channel 1
    // twice, a channel without "open", a number too large for a double, or a time below zero.
    const char* refused[] = {
        "",
        "[]",
        R"({"model":"","link":"RUNNING","channels":[],"public_view":false})", // no version
        R"({"version":2,"model":"","link":"RUNNING","channels":[],"public_view":false})", // a later
                                                                                          // one
        R"({"version":1,"model":7,"link":"RUNNING","channels":[],"public_view":false})",
        R"({"version":1,"model":"a\nb","link":"RUNNING","channels":[],"public_view":false})",
        R"({"version":1,"model":"","link":"running","channels":[],"public_view":false})",
        R"({"version":1,"model":"","link":"<b>","channels":[],"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":{},"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[],"public_view":"no"})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[],"public_view":false,"setpoint":"20"})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[{"channel":3,"open":false}],"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[{"channel":1,"open":false},{"channel":1,"open":false}],"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[{"channel":1,"celsius":"21","open":false}],"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[{"channel":1,"celsius":1e999,"open":false}],"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[{"channel":1}],"public_view":false})",
        R"({"version":1,"model":"","link":"RUNNING","channels":[{"channel":1,"open":false,"time":-5}],"public_view":false})",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadRunStateRecord(text));
    }
    QByteArray long_(
        R"({"version":1,"model":"","link":"RUNNING","channels":[],"public_view":false,"x":")");
    // The padding alone is as long as the bound, so the whole text exceeds it. It is otherwise
    // well formed, and unknown fields are accepted, so its length is what gets it refused.
    long_ += QByteArray(MaxRunStateRecordBytes, 'x') + "\"}";
    EXPECT_FALSE(ReadRunStateRecord(long_));
}

TEST(SmallFile, OnlyARegularFileOfThisUserWithinItsBoundIsRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("control.state"));
    ASSERT_EQ(ReplaceFile(record, "first\n"), QString());
    // The second write goes over an existing file, and its text has to replace the first one, not
    // follow it.
    ASSERT_EQ(ReplaceFile(record, "second\n"), QString());
    EXPECT_EQ(ReadSmallOwnFile(record, 64), QByteArray("second\n"));
    // Qt reports the owner's rights again as the current user's, so these four flags together are
    // mode 0600. Comparing for equality also shows that group and others have no access.
    EXPECT_EQ(QFile::permissions(record),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The text is first written under this name, which must be gone once the record is in place.
    EXPECT_FALSE(QFile::exists(record + QStringLiteral(".new")));
    // "second\n" has 7 bytes, one more than the bound; the file is refused, not cut to 6 bytes.
    EXPECT_FALSE(ReadSmallOwnFile(record, 6)); // longer than its bound
    EXPECT_FALSE(ReadSmallOwnFile(folder.filePath(QStringLiteral("none")), 64));

    // A FIFO in a record's place is no record, and reading it does not wait
    // for a writer that never comes.
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it, so a plain open would
    // hang the test here.
    EXPECT_FALSE(ReadSmallOwnFile(fifo, 64));
    // Nor is a link to a record.
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(record, link));
    EXPECT_FALSE(ReadSmallOwnFile(link, 64));
    // A folder can be opened for reading too, so a successful open does not prove a regular file.
    EXPECT_FALSE(ReadSmallOwnFile(folder.path(), 64));

    // A durable one others may read, for Prometheus; where nothing can be written, why.
    const QString targets = folder.filePath(QStringLiteral("targets.json"));
    ASSERT_EQ(ReplaceFile(targets, "[]\n", true, 0644), QString());
    EXPECT_EQ(QFile::permissions(targets) & QFile::ReadOther, QFile::ReadOther);
    // The folder "gone" does not exist, so creating the ".new" file already fails, and the message
    // names that file rather than the target.
    EXPECT_EQ(ReplaceFile(folder.filePath(QStringLiteral("gone/targets.json")), "[]\n"),
              QStringLiteral("cannot write %1: No such file or directory")
                  .arg(folder.filePath(QStringLiteral("gone/targets.json.new"))));
}

} // namespace
} // namespace kelvora
