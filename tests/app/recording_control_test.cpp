// Whether and where the program records, and the menu that changes it.
#include "app/recording_control.h"

#include "app/settings.h"
#include "record/log_location.h"
#include "window/support/window_rig.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;

// The window on the virtual module with a recorder and its control.
struct Recording {
    // Without a module the list of USB devices is empty, which puts the window in demo mode. The
    // timer has its own initializer and is declared before the recorder, so it exists when the
    // recorder takes it.
    explicit Recording(RecordingControl::Choice choice, bool moduleThere = true)
        : rig(ModuleWith(2),
              moduleThere ? std::vector<VirtualModule::UsbDevice>{{"Heat/Cool Module", "S9040401"}}
                          : std::vector<VirtualModule::UsbDevice>{}),
          recorder(rig.Run, syncTimer), control(rig.Run, recorder, rig.Boxes, choice) {
        control.AddMenuEntries(rig.Form);
    }
    // The menu entry whose text begins with `text`.
    QAction* Entry(const QString& text) {
        // Matched by its beginning, because the entry's text changes with the state and can end in
        // a file name. The first match wins, and nullptr means there is none.
        for (QAction* action : rig.Form.findChildren<QAction*>())
            if (action->text().startsWith(text))
                return action;
        return nullptr;
    }
    // Matched in full: "Recording to ..." begins with the same letters, so a search by prefix
    // could return the wrong entry.
    QAction* Toggle() {
        for (QAction* action : rig.Form.findChildren<QAction*>())
            if (action->text() == "Record")
                return action;
        return nullptr;
    }
    test::WindowRig rig;
    test::VirtualTimer syncTimer{rig.Loop, RunRecorder::SyncIntervalMs};
    RunRecorder recorder;
    RecordingControl control;
};

// Settings and logs in a folder of the test's own (tests run side by side).
class RecordingControlTest : public ::testing::Test {
protected:
    // Points the data and config folders into the temporary folder, so that neither the settings
    // nor the logs of the user running the tests are touched. This has to happen before a test
    // opens the settings or builds a Recording.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            // The old value is kept before it is overwritten, for TearDown to put back.
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, (m_home.path() + "/" + name).toLocal8Bit());
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }

private:
    QTemporaryDir m_home;
    // The names may be kept as bare pointers because they point to string literals, which last as
    // long as the program.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

TEST_F(RecordingControlTest, RecordsWhereTheOptionsAndTheSettingSay) {
    struct Row {
        const char* name;
        // In order: the file given with --log, whether --no-log was given, and whether the virtual
        // module is in use.
        RecordingControl::Choice choice;
        bool remembered;
        bool wanted;
    };
    // A file named with --log wins over the setting and over the virtual module. Without one,
    // --no-log or the virtual module turns recording off even if the setting is on. Only when none
    // of these applies does the remembered setting decide.
    const Row rows[] = {
        {"a real module", {}, true, true},
        {"turned off in the menu before", {}, false, false},
        {"--no-log", {QString(), true, false}, true, false},
        {"--log", {QStringLiteral("/tmp/x.csv"), false, false}, false, true},
        {"the virtual module", {QString(), false, true}, true, false},
        {"the virtual module with --log", {QStringLiteral("/tmp/x.csv"), false, true}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenSettings()->setValue("recording/enabled", row.remembered);
        Recording recording(row.choice);
        EXPECT_EQ(recording.control.Wanted(), row.wanted);
    }
}

TEST_F(RecordingControlTest, ARealModuleIsRecordedToANewFileInTheLogFolder) {
    Recording recording({});
    recording.rig.Create();
    // Nothing has been triggered in the menu: recording starts with the run. The path read next
    // means something only if it did.
    ASSERT_TRUE(recording.recorder.Recording());
    const QFileInfo file(recording.recorder.Path());
    EXPECT_EQ(file.absolutePath(), QFileInfo(DefaultLogFolder()).absoluteFilePath());
    EXPECT_TRUE(file.fileName().startsWith("kelvora-"));
    EXPECT_EQ(recording.Entry("Recording to")->text(), "Recording to " + file.fileName());
    EXPECT_TRUE(recording.Toggle()->isChecked());

    // Closing the window starts the close-down, and settling lets it finish. Only then is the file
    // complete, with the close-down noted before the final line that says recording stopped.
    recording.rig.Form.close();

    recording.rig.Settle();
    QFile log(file.absoluteFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.startsWith("time_utc,elapsed_s,"));
    EXPECT_TRUE(text.contains("\"close-down sent\""));
    EXPECT_TRUE(text.endsWith("\"recording stopped\"\n"));
}

TEST_F(RecordingControlTest, DemoModeLeavesNoFile) {
    Recording recording({}, false);
    recording.rig.Create();
    EXPECT_FALSE(recording.recorder.Recording());
    // Not even the folder is made. The data folder is new for each test, so a folder found here
    // could only come from this run.
    EXPECT_FALSE(QDir(DefaultLogFolder()).exists());
}

TEST_F(RecordingControlTest, AFailingWriteIsOneBoxAndTheRunGoesOn) {
    // This device opens like a file but fails each write with "No space left on device", so
    // recording starts and then breaks.
    Recording recording({QStringLiteral("/dev/full"), false, false});
    recording.rig.Create();
    recording.rig.Loop.RunFor(60'000);
    recording.rig.Settle();
    const std::vector<test::ShownBox> expected{
        {BoxKind::Information, "Recording to /dev/full stopped: No space left on device"}};
    // The whole list is compared, so a second box for a later failure would show up as well.
    EXPECT_EQ(recording.rig.Boxes.Shown, expected);
    EXPECT_FALSE(recording.recorder.Recording());
    EXPECT_EQ(recording.Entry("Not recording")->text(), "Not recording");
    EXPECT_EQ(recording.rig.Run.Link(), LinkState::Running);
    const auto polls = recording.rig.Lines();
    // The module is polled every 2 s, so the 60 s above hold 30 polls: the failed recording has
    // not held up the run.
    EXPECT_GE(std::count(polls.begin(), polls.end(), "*X01"), 30);
}

TEST_F(RecordingControlTest, TheMenuTurnsRecordingOffAndOnIntoANewFileAndRemembers) {
    Recording recording({});
    recording.rig.Create();
    // Kept before the toggle, since the recorder's path is another one once recording starts
    // again.
    const QString first = recording.recorder.Path();
    QAction* toggle = recording.Toggle();
    ASSERT_NE(toggle, nullptr);

    toggle->trigger();
    EXPECT_FALSE(recording.recorder.Recording());
    EXPECT_FALSE(OpenSettings()->value("recording/enabled").toBool());
    EXPECT_EQ(recording.Entry("Not recording")->text(), "Not recording");

    toggle->trigger(); // within the same second: still a file of its own
    EXPECT_TRUE(recording.recorder.Recording());
    EXPECT_TRUE(OpenSettings()->value("recording/enabled").toBool());
    EXPECT_NE(recording.recorder.Path().toStdString(), first.toStdString());
}

} // namespace
} // namespace kelvora
