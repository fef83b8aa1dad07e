#pragma once

#include "alarm/alarm_notifier.h"

#include <QObject>
#include <QString>

#include <map>
#include <string>

namespace kelvora {

// Shows each alarm as a desktop notification through the session bus's
// org.freedesktop.Notifications: a raise stays until dismissed (critical
// urgency); its clear replaces it. The calls never wait for the service.
// Without a session bus or a notification service it logs one line in
// kelvora.desktop and does without; the alarms still reach the log and the
// window.
class DesktopNotifier final : public QObject, public AlarmNotifier {
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    void Notify(const AlarmChange& change) override;

    // Calls sent whose reply has not come yet.
    int Pending() const { return m_pending; }

signals:
    // A reply (or an error) came for a call.
    void CallFinished();

private:
    void Unavailable(const QString& reason);

    // The service's id of each alarm's notification on show, by token.
    std::map<std::string, quint32> m_shown;
    int m_pending = 0;
    bool m_unavailableTold = false;
};

} // namespace kelvora
