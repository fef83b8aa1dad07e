#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvora {

// Tells when the runs in the control sockets' folder may have changed: a
// record written, renamed or removed in the folder or in a run's folder
// within it, a run's folder made or removed, the folder itself made in its
// parent, and a file closed after writing, which is how a killed run's held
// records let go (a lock released changes no file). inotify on the event
// loop; the changes of 100 ms come as one call. Without inotify (none left
// to this user), it looks every 5 s instead.
class RunsFolderWatch final : public QObject {
public:
    RunsFolderWatch(QString folder, std::function<void()> changed);
    ~RunsFolderWatch() override;
    RunsFolderWatch(const RunsFolderWatch&) = delete;
    RunsFolderWatch& operator=(const RunsFolderWatch&) = delete;

    // False when it looks every 5 s instead.
    bool Notified() const { return m_fd >= 0; }

    static constexpr int SettleMs = 100;
    static constexpr int PollMs = 5000;

private:
    // Watches the folder, its runs' folders and its parent, as they are now.
    void WatchAll();
    void Read();

    QString m_folder;
    std::function<void()> m_changed;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_settle;
    QTimer m_poll;
};

} // namespace kelvora
