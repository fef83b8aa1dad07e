/*
 * Checks the port record twice over: as text that is written and read back, and as a file held
 * beside a run's control socket. The file tests write through HeldPortRecord and look through
 * FindRunningKelvoras, so they see what a search of the runtime folder finds. A record counts only
 * while its holder lives, which is why some tests end a scope or fork a child that dies before
 * they search.
 */
#include "remote/port_record.h"
#include "remote/port_record_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// An empty field and a missing line differ: a record with no node reads back whole, while text
// without any node line is refused.
TEST(PortRecordText, ReadsOnlyWhatWasWritten) {
    for (const PortRecord& record : {PortRecord{"1-2", "/dev/ttyUSB1"}, PortRecord{"1-2.3", ""},
                                     PortRecord{"", "/dev/pts/4"}}) {
        SCOPED_TRACE(record.UsbPort + " " + record.Node);
        EXPECT_EQ(ReadPortRecord(WritePortRecord(record)), record);
    }
    // A key the reader does not know is skipped, even between the two it needs.
    EXPECT_EQ(ReadPortRecord("port=1-2\nlater=kept for a newer version\nnode=/dev/ttyUSB0\n"),
              (PortRecord{"1-2", "/dev/ttyUSB0"}));

    // The last row's path alone is MaxPortRecordBytes + 1 bytes, so it is over the limit whatever
    // else the text holds.
    const std::string refused[] = {
        "",
        "port=1-2\n",                              // no node
        "node=/dev/ttyUSB0\n",                     // no port
        "port=1-2\nnode=/dev/ttyUSB0",             // cut short
        "port=../x\nnode=/dev/ttyUSB0\n",          // not a port's name
        "port=1-2\nnode=ttyUSB0\n",                // not absolute
        "port=1-2\nnode=/dev/tty\x1bUSB0\n",       // a control character
        "port=1-2\nport=1-3\nnode=/dev/ttyUSB0\n", // twice
        "port 1-2\nnode=/dev/ttyUSB0\n",           // no '='
        "port=1-2\r\nnode=/dev/ttyUSB0\r\n",
        "port=1-2\nnode=/" + std::string(MaxPortRecordBytes, 'x') + "\n",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_FALSE(ReadPortRecord(text));
    }
}

// An unnamed run has its socket path directly in the runtime folder, a named one in a folder of
// its name; the record's path is the socket's with ".port" added.
class PortRecordFiles : public ::testing::Test {
protected:
    // The folders must be there first, since a record's Write fails where its folder is missing.
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        QDir(m_runtime.path()).mkpath(QStringLiteral("left"));
        QDir(m_runtime.path()).mkpath(QStringLiteral("crashed"));
    }
    QString Socket(const QString& name = {}) const {
        return m_runtime.filePath(name.isEmpty() ? QStringLiteral("control")
                                                 : name + QStringLiteral("/control"));
    }
    // Each run as "name:port:node", so an unnamed run without a node reads ":1-1:". The order is
    // the search's own, and the tests compare it too.
    QStringList Found() const {
        QStringList found;
        for (const RunningKelvora& run : FindRunningKelvoras(m_runtime.path()))
            found << QStringLiteral("%1:%2:%3")
                         .arg(run.Name, QString::fromStdString(run.Port.UsbPort),
                              QString::fromStdString(run.Port.Node));
        return found;
    }

    QTemporaryDir m_runtime;
};

TEST_F(PortRecordFiles, ALiveRecordCountsAndGoesWithItsHolder) {
    {
        HeldPortRecord unnamed(Socket());
        HeldPortRecord left(Socket(QStringLiteral("left")));
        ASSERT_EQ(unnamed.Write({"1-1", ""}), QString());
        ASSERT_EQ(left.Write({"1-2", "/dev/ttyUSB1"}), QString());
        EXPECT_EQ(Found(), (QStringList{":1-1:", "left:1-2:/dev/ttyUSB1"}));
        // Rewritten when the module opens on another port.
        ASSERT_EQ(unnamed.Write({"1-3", "/dev/ttyUSB2"}), QString());
        EXPECT_EQ(Found(), (QStringList{":1-3:/dev/ttyUSB2", "left:1-2:/dev/ttyUSB1"}));
        // Write goes through a ".new" file beside the record, which must be gone once the record
        // is in place.
        EXPECT_FALSE(QFile::exists(unnamed.Path() + QStringLiteral(".new")));
    }
    // Both holders went with the scope above, and their records with them.
    EXPECT_EQ(Found(), QStringList());
    EXPECT_FALSE(QFile::exists(Socket() + QStringLiteral(".port")));
}

TEST_F(PortRecordFiles, ARecordLeftByADeadProcessIsStale) {
    // A Kelvora that dies without a word: its record stays on disk, unlocked.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit runs no destructors, so nothing removes the record; the exit code tells the parent
        // whether the write worked.
        auto* record = new HeldPortRecord(Socket(QStringLiteral("crashed")));
        ::_exit(record->Write({"1-4", "/dev/ttyUSB3"}).isEmpty() ? 0 : 1);
    }
    int status = 0;
    // Once waitpid returns, the child is gone and can hold no lock.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(Socket(QStringLiteral("crashed")) + QStringLiteral(".port")));
    EXPECT_EQ(Found(), QStringList());

    // A file that is no record, or a record of no holder, counts for nothing either.
    QFile junk(Socket(QStringLiteral("left")) + QStringLiteral(".port"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The text is a valid record, so only the lack of a holder can rule it out.
    junk.write("port=1-5\nnode=/dev/ttyUSB5\n");
    junk.close();
    EXPECT_EQ(Found(), QStringList());

    // The next Kelvora there writes over the stale record.
    HeldPortRecord next(Socket(QStringLiteral("crashed")));
    ASSERT_EQ(next.Write({"1-4", "/dev/ttyUSB3"}), QString());
    EXPECT_EQ(Found(), QStringList{"crashed:1-4:/dev/ttyUSB3"});
}

TEST_F(PortRecordFiles, AFifoInARecordsPlaceHoldsNobodyUp) {
    // Another run's page reads the records on its event loop: a FIFO where a
    // record should be must not wait there for a writer.
    HeldPortRecord left(Socket(QStringLiteral("left")));
    ASSERT_EQ(left.Write({"1-2", "/dev/ttyUSB1"}), QString());
    ASSERT_EQ(::mkfifo(QFile::encodeName(Socket() + QStringLiteral(".port")).constData(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // A search stuck on the FIFO is killed by SIGALRM after 5 seconds, which makes WIFEXITED
    // false. Otherwise it must find exactly one run, the live "left".
    if (child == 0) {
        ::alarm(5);
        ::_exit(FindRunningKelvoras(m_runtime.path()).size() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the search waited on the FIFO";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// The record is written and held like any other; the space in the folder's name is what keeps it
// out.
TEST_F(PortRecordFiles, AFolderThatIsNoRunNameIsPassedOver) {
    QDir(m_runtime.path()).mkpath(QStringLiteral("no name"));
    HeldPortRecord odd(Socket(QStringLiteral("no name")));
    ASSERT_EQ(odd.Write({"1-1", ""}), QString());
    EXPECT_EQ(Found(), QStringList());
    EXPECT_EQ(HeldPortRecord(m_runtime.filePath(QStringLiteral("gone/control"))).Write({"1-1", ""}),
              QStringLiteral("cannot write %1: No such file or directory")
                  .arg(m_runtime.filePath(QStringLiteral("gone/control.port.new"))));
}

} // namespace
} // namespace kelvora
