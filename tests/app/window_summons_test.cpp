// The desktop's actions reaching a running window (kelvora --show): which
// runs hear a request, and what a window's ear makes of what it is sent.
#include "app/window_summons.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kelvora {
namespace {

constexpr int WaitMs = 5000;

// A runtime folder of the test's own with a window's ear for the run without
// a name and one for the run named lab-2.
class WindowSummonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(Folder("lab-2")));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    QString Folder(const QString& name = {}) const {
        return m_runtime.path() + QStringLiteral("/kelvora") +
               (name.isEmpty() ? QString() : QStringLiteral("/") + name);
    }
    // The ear of the run named `name`, keeping what it is asked to open.
    WindowSummons& Ear(const QString& name, std::vector<SummonedWindow>& heard) {
        auto& ear = m_ears.emplace_back(std::make_unique<WindowSummons>(
            [&heard](SummonedWindow window) { heard.push_back(window); }));
        EXPECT_EQ(ear->Listen(Folder(name) + QStringLiteral("/.window")), QString());
        return *ear;
    }

private:
    QTemporaryDir m_runtime;
    QByteArray m_saved;
    std::vector<std::unique_ptr<WindowSummons>> m_ears;
};

TEST_F(WindowSummonsTest, WithoutANameEveryWindowHearsItWithOneOnlyThatOne) {
    std::vector<SummonedWindow> unnamed, named;
    Ear({}, unnamed);
    Ear(QStringLiteral("lab-2"), named);

    EXPECT_EQ(SummonRunningWindows({}, SummonedWindow::Alarms), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unnamed.size() == 1 && named.size() == 1; }, WaitMs));
    EXPECT_EQ(unnamed.front(), SummonedWindow::Alarms);
    EXPECT_EQ(named.front(), SummonedWindow::Alarms);

    EXPECT_EQ(SummonRunningWindows(QStringLiteral("lab-2"), SummonedWindow::Programs), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named.size() == 2; }, WaitMs));
    EXPECT_EQ(named.back(), SummonedWindow::Programs);
    EXPECT_EQ(unnamed.size(), 1u);

    // A run that is not there, or one whose window is gone, is nobody.
    EXPECT_EQ(SummonRunningWindows(QStringLiteral("oven"), SummonedWindow::Trend), 0);
}

TEST_F(WindowSummonsTest, ASocketLeftByAWindowThatEndedIsNobodyAndIsTakenOver) {
    // Bound and never listened on, as a killed run leaves its socket.
    const QByteArray path = QFile::encodeName(Folder() + QStringLiteral("/.window"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    EXPECT_EQ(SummonRunningWindows({}, SummonedWindow::Trend), 0);

    std::vector<SummonedWindow> heard;
    Ear({}, heard);
    EXPECT_EQ(SummonRunningWindows({}, SummonedWindow::Trend), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 1; }, WaitMs));
}

TEST_F(WindowSummonsTest, OnlyAWindowsNameOnALineOpensOne) {
    std::vector<SummonedWindow> heard;
    Ear({}, heard);
    struct Row {
        const char* name;
        QByteArray sent;
        std::vector<SummonedWindow> opened;
    };
    const Row rows[] = {
        {"a name", "programs\n", {SummonedWindow::Programs}},
        {"blanks around it", "  trend \r\n", {SummonedWindow::Trend}},
        {"another word", "shell\n", {}},
        {"a name in other case", "Trend\n", {}},
        {"a name with more after it", "trend; alarms\n", {}},
        {"no newline, then gone", "alarms", {}},
        {"a line too long for a name", QByteArray(200, 'a') + "\n", {}},
        {"a line that never ends", QByteArray(4096, 'a'), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        heard.clear();
        QLocalSocket client;
        client.connectToServer(Folder() + QStringLiteral("/.window"));
        ASSERT_TRUE(client.waitForConnected(WaitMs));
        client.write(row.sent);
        ASSERT_TRUE(client.waitForBytesWritten(WaitMs));
        // The ear ends every connection, whatever it was sent (a line that
        // never ends, once it is too long to be a name).
        if (row.sent.endsWith('\n') || row.sent.size() > 64) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return client.state() == QLocalSocket::UnconnectedState; }, WaitMs));
        } else {
            client.disconnectFromServer();
        }
        // A request after it is heard (in whichever order the two are
        // read): nothing before held the ear up.
        EXPECT_EQ(SummonRunningWindows({}, SummonedWindow::Alarms), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == row.opened.size() + 1; }, WaitMs));
        const auto alarms = std::find(heard.begin(), heard.end(), SummonedWindow::Alarms);
        ASSERT_NE(alarms, heard.end());
        heard.erase(alarms);
        EXPECT_EQ(heard, row.opened);
    }
}

} // namespace
} // namespace kelvora
