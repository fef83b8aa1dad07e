// The control client on the event loop against a bare local server: a
// client that goes while connected says nothing and touches nothing of
// itself on the way (the sanitizer build checks the latter).
#include "cli/control_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelvora {
namespace {

TEST(ControlClient, AClientDestroyedWhileConnectedTellsNoFailure) {
    QTemporaryDir folder;
    QLocalServer server;
    ASSERT_TRUE(server.listen(folder.filePath(QStringLiteral("control"))));
    int failures = 0;
    bool connected = false;
    auto client = std::make_unique<ControlClient>();
    client->OnFailed = [&failures](const QString&, std::optional<int>) { ++failures; };
    client->Connect(server.fullServerName(), [&connected] { connected = true; });
    const QDeadlineTimer deadline(5000);
    while (!connected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(connected);
    client->Ask("*IDN?", [](const std::string&) {});

    client.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace kelvora
