#include "desktop/sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace kelvora {

// Debug lines are off unless asked for (QT_LOGGING_RULES=kelvora.desktop.debug=true):
// a machine without logind is no fault the operator could fix.
Q_LOGGING_CATEGORY(DesktopLog, "kelvora.desktop", QtInfoMsg)

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SleepInhibitor::SleepInhibitor(QObject* parent) : QObject(parent) {}

// m_lock closes the descriptor. An unanswered request's watcher goes with the
// children, and Qt D-Bus then drops the reply, descriptor and all, on arrival.
SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::Hold(bool held) {
    m_wanted = held;
    if (!held) {
        // Closing the last copy of the descriptor is what releases the lock.
        m_lock = QDBusUnixFileDescriptor();
        return;
    }
    if (!Held() && !Requesting())
        Request();
}

void SleepInhibitor::Request() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCDebug(DesktopLog).noquote()
            << "No system bus, so no sleep inhibitor lock:" << bus.lastError().message();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager, "Inhibit");
    call << QStringLiteral("sleep:idle") << QStringLiteral("Kelvora")
         << QStringLiteral("A temperature controller module is connected and being run")
         << QStringLiteral("block");
    m_request = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(m_request, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::OnReply);
}

void SleepInhibitor::OnReply(QDBusPendingCallWatcher* watcher) {
    m_request = nullptr;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isError())
        qCDebug(DesktopLog).noquote() << "No sleep inhibitor lock from logind:"
                                      << reply.error().name() + ": " + reply.error().message();
    else if (m_wanted)
        m_lock = reply.value();
    // The watcher holds the reply, and with it a copy of the descriptor: a lock
    // that came after Hold(false) is released as the watcher goes, when control
    // returns to the event loop.
    watcher->deleteLater();
    emit RequestFinished();
}

} // namespace kelvora
