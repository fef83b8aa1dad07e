/*
 * Tests how a started two-channel window ends and what its Upgrade label opens. The tests act on
 * the form as a user would, let pending work finish with Settle(), and compare the lines that
 * reached the module through Sent().
 */
#include "window/support/window_rig.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelvora {
namespace {

using test::ModuleWith;
using test::WindowRig;
using Lines = std::vector<std::string>;

struct CloseFixture : test::StartedWindowTest {
    CloseFixture() : StartedWindowTest(ModuleWith(2)) {}
};

TEST_F(CloseFixture, TheCloseBoxSendsTheCloseDownOnce) {
    // The first close is settled before the second close and the direct FormClose(), so both meet
    // a window that is already closed down and must add no lines.
    rig.Form.close();
    rig.Settle();
    rig.Form.close();
    rig.Form.FormClose();
    rig.Settle();
    EXPECT_EQ(Sent(), (Lines{"*Z02", "#Z02"}));
    EXPECT_TRUE(rig.Module.Model.Channels[0].ClosedDown);
    EXPECT_TRUE(rig.Module.Model.Channels[1].ClosedDown);
    EXPECT_FALSE(rig.Form.Timer2.Enabled());
}

TEST_F(CloseFixture, EscapeDoesNotCloseTheWindow) {
    QTest::keyClick(rig.Form.Edit1, Qt::Key_Escape);
    QTest::keyClick(&rig.Form, Qt::Key_Escape);
    EXPECT_FALSE(rig.Form.Closed());
    EXPECT_TRUE(rig.Form.isVisible());
    EXPECT_TRUE(Sent().empty());
}

// Receives the address the Upgrade link opens instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    // setUrlHandler finds this by its name "Open" through the meta-object, so it must stay a slot
    // with that name and a QUrl parameter.
    void Open(const QUrl& url) { Opened << url; }
};

TEST_F(CloseFixture, UpgradeOpensTheMakersAddress) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    QTest::mouseClick(rig.Form.Label7, Qt::LeftButton);
    // Unset before the ASSERT, which can leave the test early and destroy catcher while it is
    // still registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0], QUrl(QString::fromLatin1(MakerWebAddress)));
    EXPECT_EQ(catcher.Opened[0].host().section('.', -1), "example");
    EXPECT_TRUE(rig.Form.Label7->isEnabled());
}

} // namespace
} // namespace kelvora

#include "close_test.moc"
