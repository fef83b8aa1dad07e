/*
 * Puts texts into the set-point field, performs a Set by button, key or script, and compares the
 * frames that reach the virtual module with the text left in the field and the boxes shown. A Set
 * takes virtual time, so each click or Enter is followed by Settle() before its outcome is
 * checked. Sent() gives the frames from `mark` on, and a test that wants the next Set alone moves
 * `mark` forward first. A Set that is refused must leave no frame, take no time and keep the text
 * as typed.
 */
#include "window/support/window_rig.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::ShownBox;
using test::WindowRig;
using Lines = std::vector<std::string>;

// A one-channel heat-and-cool module with limits 0.0 to 25.0, started up.
struct SetFixture : test::StartedWindowTest {
    // The settings are completed in a lambda because the base class needs them at its own
    // construction. Limits are in tenths: 250 is 25.0.
    SetFixture()
        : StartedWindowTest([] {
              auto settings = ModuleWith(1);
              settings.LowerLimitTenths = 0;
              settings.UpperLimitTenths = 250;
              return settings;
          }()) {}
    void SetUp() override {
        StartedWindowTest::SetUp();
        // Polling runs after a start-up that went through; without it the tests below would check
        // a window whose Set is off.
        ASSERT_TRUE(rig.Form.Timer2.Enabled());
        rig.Boxes.Shown.clear();
    }
    void Type(const QString& text) { rig.Form.Edit1->setText(text); }
};

// 30 is cut to 25.0, which is 250 tenths or hex 00FA in the first frame; the second carries 00E6,
// 230, which is 20 tenths lower. The *X01 after them is a new reading. The field is selected so
// that the next typing replaces it.
TEST_F(SetFixture, ClampsToTheUpperLimitWritesTheFieldAndSends) {
    Type("30");
    const std::uint64_t start = rig.Loop.Now();
    rig.Form.Button1->click();
    rig.Settle();
    EXPECT_EQ(rig.Field(), "25.0");
    EXPECT_EQ(rig.Form.Edit1->selectedText(), "25.0");
    EXPECT_EQ(Sent(), (Lines{"*P012000FA", "*P022000E6", "*X01"}));
    EXPECT_GE(rig.Loop.Now() - start, 2000u); // the 2 s pause before sending
    EXPECT_TRUE(rig.Form.Button1->isEnabled());
    EXPECT_TRUE(rig.Form.Timer2.Enabled());
}

// The request goes through the run and not through the button, so the 12.0 in the field must give
// way to the clamped 25.0, and the field must be open to typing again afterwards.
TEST_F(SetFixture, ASetFromAScriptShowsInTheFieldAsTheOperatorsWould) {
    Type("12.0");
    ASSERT_TRUE(test::SetAndWait(rig.Run, rig.Loop, "30").Result == RequestResult::Sent);
    EXPECT_EQ(rig.Field(), "25.0");
    EXPECT_EQ(Sent(), (Lines{"*P012000FA", "*P022000E6", "*X01"}));
    EXPECT_FALSE(rig.Form.Edit1->isReadOnly());
    EXPECT_TRUE(rig.Form.Button1->isEnabled());
}

TEST(SetCrossedLimits, TheMinimumWins) {
    // A module whose lower limit (30.0) lies above its upper one (25.0).
    auto settings = ModuleWith(1);
    settings.LowerLimitTenths = 300;
    settings.UpperLimitTenths = 250;
    WindowRig rig(settings);
    rig.Create();
    // One value below both limits, one between them and one above both. The result is that of
    // applying the upper limit first and the lower one last: 27 becomes 25.0, then 30.0.
    for (const char* typed : {"10", "27", "40"}) {
        SCOPED_TRACE(typed);
        rig.Form.Edit1->setText(QString::fromLatin1(typed));
        rig.Form.Button1->click();
        rig.Settle();
        EXPECT_EQ(rig.Field(), "30.0");
    }
}

// 12.34 goes out as 123 tenths, hex 007B, with 0067, 103, in the second frame. The exact list also
// proves that one key press is one Set: a second one would add three more frames.
TEST_F(SetFixture, EnterInTheFieldOrOnTheButtonPerformsOneSet) {
    Type("12.34");
    QTest::keyClick(rig.Form.Edit1, Qt::Key_Return);
    rig.Settle();
    EXPECT_EQ(Sent(), (Lines{"*P0120007B", "*P02200067", "*X01"}));
    // Drops the first Set from Sent(), so the Enter on the button is judged by its own frames.
    mark = rig.Module.Frames().size();
    rig.Form.Button1->setFocus();
    QTest::keyClick(rig.Form.Button1, Qt::Key_Enter);
    rig.Settle();
    EXPECT_EQ(Sent(), (Lines{"*P0120007B", "*P02200067", "*X01"}));
}

TEST_F(SetFixture, OtherKeysReachTheField) {
    rig.Form.Edit1->clear();
    QTest::keyClicks(rig.Form.Edit1, "7.5");
    EXPECT_EQ(rig.Field(), "7.5");
    EXPECT_TRUE(Sent().empty());
}

// The typed point is accepted under a comma locale, and the second click has to read the "24,3"
// that the window itself wrote. Equal frames, 00F3 for 243 tenths, show that nothing is lost on
// the way.
TEST_F(SetFixture, ACommaLocaleReadsBackWhatItWrote) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&rig.Form, &change);
    Type("24.3");
    rig.Form.Button1->click();
    rig.Settle();
    EXPECT_EQ(rig.Field(), "24,3");
    EXPECT_EQ(rig.Label1(), "21,5\u00B0C");
    rig.Form.Button1->click();
    rig.Settle();
    EXPECT_EQ(rig.Field(), "24,3");
    EXPECT_EQ(Sent(),
              (Lines{"*P012000F3", "*P022000DF", "*X01", "*P012000F3", "*P022000DF", "*X01"}));
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
    QCoreApplication::sendEvent(&rig.Form, &change);
}

TEST_F(SetFixture, ATextThatIsNoNumberSendsNothingAndSaysSo) {
    // "25,3" fails because the locale here uses a point, and "1e999" because it is too large for a
    // double. The empty text counts as no number, not as zero.
    for (const char* text : {"", "abc", "1.5x", "20.0 5", "-1.5x", "1e999", "25,3"}) {
        SCOPED_TRACE(text);
        rig.Boxes.Shown.clear();
        Type(QString::fromLatin1(text));
        const std::uint64_t start = rig.Loop.Now();
        rig.Form.Button1->click();
        rig.Settle();
        EXPECT_EQ(rig.Boxes.Shown, (std::vector<ShownBox>{
                                       {BoxKind::Information,
                                        std::string("'") + text + "' is not a valid set point"}}));
        EXPECT_EQ(rig.Field(), text);
        EXPECT_EQ(rig.Form.Edit1->selectedText().toStdString(), text);
        EXPECT_EQ(rig.Loop.Now(), start); // no pause either
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(rig.Form.Timer2.Enabled());
        EXPECT_TRUE(rig.Form.Button1->isEnabled());
    }
}

TEST_F(SetFixture, AValueBeyondWhatAFrameCarriesSendsNothingAndSaysSo) {
    // Not clamped to the limits like 30: no module takes such a value.
    for (const char* text : {"6553.6", "-6553.55", "100000000000000", "1e308"}) {
        SCOPED_TRACE(text);
        rig.Boxes.Shown.clear();
        Type(QString::fromLatin1(text));
        const std::uint64_t start = rig.Loop.Now();
        rig.Form.Button1->click();
        rig.Settle();
        EXPECT_EQ(rig.Boxes.Shown,
                  (std::vector<ShownBox>{
                      {BoxKind::Information,
                       std::string("'") + text +
                           "' is out of range: a set point is from -6553.5 to 6553.5 \u00B0C"}}));
        EXPECT_EQ(rig.Field(), text);
        EXPECT_EQ(rig.Loop.Now(), start);
        EXPECT_TRUE(Sent().empty());
    }
    // The largest a frame carries is clamped like any other.
    Type("6553.5");
    rig.Form.Button1->click();
    rig.Settle();
    EXPECT_EQ(rig.Field(), "25.0");
}

TEST_F(SetFixture, BlanksAroundANumberAreIgnored) {
    Type(" 20.0 ");
    rig.Form.Button1->click();
    rig.Settle();
    EXPECT_EQ(rig.Field(), "20.0");
    EXPECT_EQ(Sent().front(), "*P012000C8");
}

TEST(SetDisabled, EnterDoesNothingWhileSetIsOff) {
    // Set is off for two reasons: no device on the bus, or a device whose channel does not answer.
    // Silent matters in the second case alone.
    for (bool demo : {true, false}) {
        SCOPED_TRACE(demo ? "demo mode" : "not responding");
        WindowRig rig(ModuleWith(1), demo ? std::vector<VirtualModule::UsbDevice>{}
                                          : std::vector<VirtualModule::UsbDevice>{
                                                {"Heat/Cool Module", "S9040401"}});
        rig.Module.Model.Channels[0].Silent = true;
        rig.Create();
        const auto frames = rig.Module.Frames().size();
        rig.Boxes.Shown.clear();
        QTest::keyClick(rig.Form.Edit1, Qt::Key_Return);
        rig.Settle();
        // Longer than two polling periods of 2 s, so a timer left running would show up as new
        // frames.
        rig.Loop.RunFor(5000);
        EXPECT_EQ(rig.Module.Frames().size(), frames);
        EXPECT_TRUE(rig.Boxes.Shown.empty());
        EXPECT_FALSE(rig.Form.Timer2.Enabled());
    }
}

} // namespace
} // namespace kelvora
