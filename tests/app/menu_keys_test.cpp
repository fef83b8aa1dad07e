// The window's menu found without the right button: each entry's key, shown
// in the menu and working from the set-point field, and the tooltips of the
// displays and the field that name them.
#include "alarm/alarm_engine.h"
#include "alarm/alarm_settings_keeper.h"
#include "alarm_window/alarm_dialog.h"
#include "app/alarm_control.h"
#include "app/program_control.h"
#include "app/recording_control.h"
#include "app/trend_entry.h"
#include "app/trend_in_process.h"
#include "program_window/program_editor.h"
#include "trend/live_history.h"
#include "window/support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kelvora {
namespace {

// The window with every entry the program gives it, in the program's order.
class WholeMenu : public ::testing::Test {
protected:
    // Builds the window and its controls from the bottom up, each on objects that already exist.
    // The environment comes first because the recorder is already recording when a test body
    // starts, and its files belong in the temporary folder. The entries are added in the order the
    // menu should have, and the form is created once they are all there.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, (m_home.path() + "/" + name).toLocal8Bit());
        }
        rig = std::make_unique<test::WindowRig>(test::ModuleWith(2));
        history = std::make_unique<LiveHistory>(rig->Run);
        trend = std::make_unique<TrendEntry>(rig->Form, history->History(), rig->Boxes,
                                             test::TrendInProcess());
        recorder = std::make_unique<RunRecorder>(rig->Run, syncTimer());
        recording = std::make_unique<RecordingControl>(rig->Run, *recorder, rig->Boxes,
                                                       RecordingControl::Choice{});
        recording->AddMenuEntries(rig->Form);
        engine = std::make_unique<AlarmEngine>(rig->Run);
        keeper = std::make_unique<AlarmSettingsKeeper>(*engine, nullptr);
        alarms = std::make_unique<AlarmControl>(*keeper);
        alarms->AddMenuEntry(rig->Form);
        runner = std::make_unique<ProgramRunner>(rig->Run, programTimer());
        programs = std::make_unique<ProgramControl>(*runner, rig->Run, rig->Form, rig->Boxes);
        programs->AddMenuEntries();
        rig->Create();
        // Shortcuts fire only in the active window, and no user is there to activate it.
        QApplication::setActiveWindow(&rig->Form);
    }
    // Takes everything down in the reverse order, each control before what it was built on. The
    // timers go after the recorder and the runner that were handed them, and before the rig whose
    // loop they were given. Left to the destructor, m_timers would go first, being declared last.
    void TearDown() override {
        programs.reset();
        runner.reset();
        alarms.reset();
        keeper.reset();
        engine.reset();
        recording.reset();
        recorder.reset();
        trend.reset();
        history.reset();
        m_timers.clear();
        rig.reset();
        // Put back last, when nothing that might use the folders is left.
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }
    test::VirtualTimer& syncTimer() {
        // Each timer is held by pointer, so the reference handed out stays good when the vector
        // grows for the next one.
        return *m_timers.emplace_back(
            std::make_unique<test::VirtualTimer>(rig->Loop, RunRecorder::SyncIntervalMs));
    }
    test::VirtualTimer& programTimer() {
        return *m_timers.emplace_back(std::make_unique<test::VirtualTimer>(rig->Loop, 100));
    }
    // Matches the whole text, the ellipsis character included, and gives null when no entry has
    // it. The form's menu has to exist already.
    QAction* Entry(const QString& text) const {
        for (QAction* action : rig->Form.findChild<QMenu*>("ContextMenu")->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // Pointers, so that SetUp can make these after the environment is set and TearDown can release
    // them one by one.
    std::unique_ptr<test::WindowRig> rig;
    std::unique_ptr<LiveHistory> history;
    std::unique_ptr<TrendEntry> trend;
    std::unique_ptr<RunRecorder> recorder;
    std::unique_ptr<RecordingControl> recording;
    std::unique_ptr<AlarmEngine> engine;
    std::unique_ptr<AlarmSettingsKeeper> keeper;
    std::unique_ptr<AlarmControl> alarms;
    std::unique_ptr<ProgramRunner> runner;
    std::unique_ptr<ProgramControl> programs;

private:
    QTemporaryDir m_home;
    // The names are string literals, so keeping bare pointers to them is enough.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
    std::vector<std::unique_ptr<test::VirtualTimer>> m_timers;
};

// The text shown and the keys pressed are given separately, so a wrong label and a key that does
// nothing fail on different checks.
struct Key {
    const char* entry;
    const char* shown; // as the menu shows it
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
const Key Keys[] = {
    {"Trend", "Ctrl+T", Qt::Key_T, Qt::ControlModifier},
    {"Record", "Ctrl+Shift+R", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
    {"Alarms\u2026", "Ctrl+L", Qt::Key_L, Qt::ControlModifier},
    {"Programs\u2026", "Ctrl+P", Qt::Key_P, Qt::ControlModifier},
};

TEST_F(WholeMenu, EachEntryHasItsKeyInTheMenuAndItWorksFromTheField) {
    // One check per entry, false before its key is pressed and true after. Each looks things up
    // when called, since the dialog and windows may not exist yet. The names have to match those
    // in Keys, because at() throws on a missing one.
    const std::map<std::string, std::function<bool()>> opened = {
        {"Trend", [&] { return trend->Window() != nullptr && trend->Window()->isVisible(); }},
        {"Record", [&] { return !recorder->Recording(); }}, // it was recording
        {"Alarms\u2026",
         [&] {
             auto* dialog = rig->Form.findChild<AlarmDialog*>();
             return dialog != nullptr && dialog->isVisible();
         }},
        {"Programs\u2026",
         [&] { return programs->Editor() != nullptr && programs->Editor()->isVisible(); }},
    };
    // Recording has to be on already: the Record check waits for it to stop.
    ASSERT_TRUE(recorder->Recording());
    for (const Key& key : Keys) {
        SCOPED_TRACE(key.entry);
        QAction* entry = Entry(QString::fromUtf8(key.entry));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->shortcut().toString(QKeySequence::NativeText), key.shown);
        // Rules out a window left open earlier, which would let the check after the key pass
        // without it.
        EXPECT_FALSE(opened.at(key.entry)());
        // The field has the focus, as it has from the start; it keeps its text.
        rig->Form.Edit1->setFocus();
        // Sent to the field and not to the form, so the shortcut has to get past the editor's own
        // key handling.
        QTest::keyClick(rig->Form.Edit1, key.key, key.modifiers);
        EXPECT_TRUE(opened.at(key.entry)());
        EXPECT_EQ(rig->Field(), "20.0");
        // The Alarms dialog is window-modal: it holds the window's keys until it goes.
        if (auto* dialog = rig->Form.findChild<AlarmDialog*>())
            dialog->reject();
        // A window opened by the key may have become the active one, and the next shortcut needs
        // the form active again.
        QApplication::setActiveWindow(&rig->Form);
    }
    // Each key is one entry's.
    std::set<QString> taken;
    for (const QAction* action : rig->Form.actions()) {
        // Entries without a key are passed over, since their empty texts would count as duplicates
        // of each other.
        if (!action->shortcut().isEmpty()) {
            // insert reports false for a text already in the set, so a second Ctrl+T would fail
            // here.
            EXPECT_TRUE(taken.insert(action->shortcut().toString()).second)
                << action->shortcut().toString().toStdString();
        }
    }
}

TEST_F(WholeMenu, TheDisplaysAndTheFieldSayWhatTheRightButtonOffers) {
    // The casts give the list a single element type.
    for (const QWidget* widget :
         {static_cast<QWidget*>(rig->Form.Label1), static_cast<QWidget*>(rig->Form.Label6),
          static_cast<QWidget*>(rig->Form.Edit1)}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        const QString tip = widget->toolTip();
        EXPECT_TRUE(tip.contains("Right-click, the Menu key or Shift+F10")) << tip.toStdString();
        for (const Key& key : Keys) {
            QString entry = QString::fromUtf8(key.entry);
            // The tooltip names entries without the ellipsis, so "Alarms…" is looked for as
            // "Alarms (Ctrl+L)".
            entry.remove(QChar(0x2026));
            EXPECT_TRUE(tip.contains(QStringLiteral("%1 (%2)").arg(entry, key.shown)))
                << tip.toStdString();
        }
        // The entries without a key are there too.
        EXPECT_TRUE(tip.contains("and more")) << tip.toStdString();
    }
    // The field's tooltip has to begin with its own purpose, ahead of the menu hints.
    EXPECT_TRUE(rig->Form.Edit1->toolTip().startsWith("The set point in \u00B0C"));
    // A tooltip is no part of the window's look: with nothing active the
    // displays are as they always were.
    EXPECT_EQ(rig->Form.Label1->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
    EXPECT_FALSE(rig->Form.Label1->autoFillBackground());
}

} // namespace
} // namespace kelvora
