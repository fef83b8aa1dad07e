// The set point the module last got, kept for the next start: its file read
// strictly (each fault named with the file), put in place whole by a rename,
// and written only when what the module has changes.
#include "program/set_point_memory.h"
#include "run/support/run_rig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora {
namespace {

// The events on `name` in `folder` since the last call: what was done to the
// file of that name itself.
class FileEvents {
public:
    FileEvents(const QString& folder, std::string name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name)) {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                              IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_OPEN);
    }
    ~FileEvents() {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;
    bool Watching() const { return m_fd >= 0; }
    std::vector<std::uint32_t> Take() {
        std::vector<std::uint32_t> events;
        alignas(inotify_event) char buffer[16 * 1024];
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name)
                    events.push_back(event->mask & (IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_OPEN));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return events;
    }

private:
    int m_fd;
    std::string m_name;
};

TEST(SetPointMemoryFile, AFileThatIsNoRememberedSetPointIsRefusedNamingTheFileAndTheFault) {
    struct Row {
        const char* Text;
        const char* Fault; // empty: read, as Tenths
        std::int64_t Tenths = 0;
    };
    const Row rows[] = {
        {R"({"tenths":375,"celsius":37.5,"sent_at":"2027-01-04T08:15:02.120Z"})", "", 375},
        {R"({"tenths":-200})", "", -200},
        {R"({"tenths":65535})", "", 65535},
        {"", "not a remembered set point"},
        {"37.5", "not a remembered set point"},
        {R"({"tenths":375)", "not a remembered set point"},
        {"\x00\xff\xfe", "not a remembered set point"},
        {"[375]", "not a remembered set point"},
        {R"({"celsius":37.5})", "\"tenths\" is missing or not a number"},
        {R"({"tenths":"375"})", "\"tenths\" is missing or not a number"},
        {R"({"tenths":null})", "\"tenths\" is missing or not a number"},
        {R"({"tenths":37.5})", "not a whole number of tenths"},
        {R"({"tenths":65536})", "beyond what a module can be sent (-6553.5 to 6553.5 °C)"},
        {R"({"tenths":-1e300})", "beyond what a module can be sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        std::string error;
        const std::optional<std::int64_t> read =
            ReadRememberedSetPoint(QByteArray(row.Text), "/state/set-point.json", error);
        if (*row.Fault == '\0') {
            EXPECT_EQ(read, row.Tenths);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error.rfind("/state/set-point.json: ", 0), 0u) << error;
            EXPECT_NE(error.find(row.Fault), std::string::npos) << error;
        }
    }
}

TEST(SetPointMemoryFile, SavedWholeByARenameAndReadBack) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/state/kelvora/set-point.json");
    const SetPointMemoryFile file(path);
    std::string error;
    EXPECT_FALSE(file.Load(error)); // none yet: nothing to say
    EXPECT_EQ(error, "");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'799'000'000'000, Qt::UTC);
    ASSERT_EQ(file.Save(200, at), "");
    EXPECT_EQ(file.Load(error), 200);

    // Over the file there: the new text is put in place by a rename; the file
    // of that name is never opened and written where it is.
    FileEvents events(QFileInfo(path).absolutePath(), "set-point.json");
    ASSERT_TRUE(events.Watching());
    ASSERT_EQ(file.Save(375, at), "");
    EXPECT_EQ(events.Take(), std::vector<std::uint32_t>{IN_MOVED_TO});
    EXPECT_EQ(file.Load(error), 375);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("set-point.json")});

    // Something else in its place: refused without blocking, naming the file.
    QFile::remove(path);
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_FALSE(file.Load(error));
    EXPECT_NE(error.find(path.toStdString() + ": cannot be read: "), std::string::npos) << error;
    EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
}

TEST(SetPointMemoryFile, EachRunHasAFileOfItsOwnInTheStateFolder) {
    qputenv("XDG_STATE_HOME", "/var/tmp/state-of-test");
    EXPECT_EQ(SetPointMemoryPath({}), "/var/tmp/state-of-test/kelvora/set-point.json");
    EXPECT_EQ(SetPointMemoryPath(QStringLiteral("bath-2")),
              "/var/tmp/state-of-test/kelvora/set-point-bath-2.json");
    qunsetenv("XDG_STATE_HOME");
}

// What the module got is remembered, whoever sent it; a set point sent again
// unchanged writes nothing.
TEST(SetPointMemory, RemembersWhatTheModuleGotAndWritesOnlyChanges) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/set-point.json");
    const SetPointMemoryFile file(path);
    test::RunRig rig;
    SetPointMemory memory(rig.Run, file);
    rig.Start(21.5);
    std::string error;
    EXPECT_EQ(file.Load(error), 215);

    FileEvents events(folder.path(), "set-point.json");
    ASSERT_TRUE(events.Watching());
    ASSERT_EQ(test::SetAndWait(rig.Run, rig.Loop, "37.5").Result, RequestResult::Sent);
    EXPECT_EQ(file.Load(error), 375);
    events.Take();
    rig.Run.RequestProgramSetPoint(375);
    rig.Loop.RunFor(5000);
    EXPECT_TRUE(events.Take().empty());
    rig.Run.RequestProgramSetPoint(376);
    rig.Loop.RunFor(5000);
    EXPECT_EQ(file.Load(error), 376);
    // Clamped: what went out, not what was asked for.
    ASSERT_EQ(test::SetAndWait(rig.Run, rig.Loop, "500").Result, RequestResult::Sent);
    EXPECT_EQ(file.Load(error), *rig.Run.Snapshot().SetPointTenths);
    EXPECT_NE(file.Load(error), 5000);
}

} // namespace
} // namespace kelvora
