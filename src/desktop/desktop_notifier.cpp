/*
 * Sends alarm changes to the session bus's notification service without waiting, and keeps the ids
 * needed to replace a notification later. Notify takes the stored id for the alarm's token out of
 * m_shown, sends the call and counts it in m_pending. The reply arrives later on the event loop,
 * lowers the count and, for a raise, stores the new id. A missing bus and an error reply both end
 * in Unavailable, which logs only the first time.
 */
#include "desktop/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace kelvora {

namespace {

Q_LOGGING_CATEGORY(DesktopLog, "kelvora.desktop", QtInfoMsg)

constexpr char Service[] = "org.freedesktop.Notifications";
constexpr char Path[] = "/org/freedesktop/Notifications";
// A service that does not answer in this time is taken as away.
constexpr int ReplyTimeoutMs = 5000;
// Urgency levels as org.freedesktop.Notifications defines them.
constexpr uchar NormalUrgency = 1;
constexpr uchar CriticalUrgency = 2;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::Notify(const AlarmChange& change) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Nothing has been counted or taken from m_shown yet, so this way out leaves the state alone
    // and emits no CallFinished.
    if (!bus.isConnected()) {
        Unavailable(QStringLiteral("no session bus (%1)").arg(bus.lastError().message()));
        return;
    }
    const std::string token = AlarmToken(change.Id);
    quint32 replaces = 0;
    // Taking the id out means a clear uses it up: the next raise of the same token sends 0, which
    // replaces nothing and opens a new notification.
    if (const auto shown = m_shown.find(token); shown != m_shown.end()) {
        replaces = shown->second;
        m_shown.erase(shown);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                       QLatin1String(Service), QStringLiteral("Notify"));
    QVariantMap hints;
    // As a uchar the value travels as a D-Bus byte, the type the notification specification gives
    // this hint; an int would go out as a 32-bit integer.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(change.Raised ? CriticalUrgency : NormalUrgency));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kelvora"));
    call << QStringLiteral("Kelvora") << replaces << QStringLiteral("kelvora")
         << (change.Raised ? QStringLiteral("Kelvora alarm")
                           : QStringLiteral("Kelvora alarm cleared"))
         << QString::fromStdString(change.Text) << QStringList()
         << hints
         // A raise stays until the operator dismisses it; a clear goes by itself.
         << (change.Raised ? 0 : -1);

    ++m_pending;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, token, raised = change.Raised] {
                // The watcher is still emitting its signal here, so it may only be deleted once
                // control is back in the event loop.
                watcher->deleteLater();
                --m_pending;
                const QDBusPendingReply<quint32> reply = *watcher;
                if (reply.isError())
                    Unavailable(reply.error().message());
                else if (raised)
                    m_shown[token] = reply.value();
                emit CallFinished();
            });
}

void DesktopNotifier::Unavailable(const QString& reason) {
    // Once per run: an operator without notifications learns it, the log
    // does not fill with it.
    if (m_unavailableTold)
        return;
    m_unavailableTold = true;
    qCInfo(DesktopLog).noquote() << "Alarms are not shown as desktop notifications:" << reason;
}

} // namespace kelvora
