#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

class QDBusPendingCallWatcher;

namespace kelvora {

// Keeps the machine from suspending or going idle while a module is run: a
// logind inhibitor lock in "block" mode, which holds for as long as the file
// descriptor logind hands out stays open. logind is asked asynchronously, so
// the event loop never waits for it. Where there is no logind (no system bus,
// a container) one line goes to the kelvora.desktop debug log and nothing else
// happens. Destroying the object releases the lock.
class SleepInhibitor final : public QObject {
    Q_OBJECT

public:
    explicit SleepInhibitor(QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // true: asks for the lock unless it is held or already asked for.
    // false: releases the lock now, and one still on its way when it comes.
    void Hold(bool held);

    // The lock's descriptor is open.
    bool Held() const { return m_lock.isValid(); }
    // logind has not answered the last request yet.
    bool Requesting() const { return m_request != nullptr; }

signals:
    // logind answered a request, with a lock or an error (a time-out included).
    void RequestFinished();

private:
    void Request();
    void OnReply(QDBusPendingCallWatcher* watcher);

    bool m_wanted = false;
    QDBusUnixFileDescriptor m_lock;
    QDBusPendingCallWatcher* m_request = nullptr;
};

} // namespace kelvora
