#include "cli/runs_folder_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace kelvora {

namespace {

// What changes the runs in a folder: records written, replaced, removed,
// and descriptors closed after writing (a run that ended however it ended).
constexpr std::uint32_t RunEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                    IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The parent: only the folder appearing or going.
constexpr std::uint32_t ParentEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR;

} // namespace

RunsFolderWatch::RunsFolderWatch(QString folder, std::function<void()> changed)
    : m_folder(std::move(folder)), m_changed(std::move(changed)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // Folders made meanwhile are watched before their records are read.
        WatchAll();
        m_changed();
    });
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        m_poll.setInterval(PollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { m_changed(); });
        m_poll.start();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { Read(); });
    WatchAll();
}

RunsFolderWatch::~RunsFolderWatch() {
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void RunsFolderWatch::WatchAll() {
    if (m_fd < 0)
        return;
    // Adding a watch again is harmless: the kernel keeps one per folder.
    ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(m_folder).absolutePath()).constData(),
                        ParentEvents);
    ::inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(), RunEvents);
    const QDir folder(m_folder);
    for (const QString& run : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::inotify_add_watch(m_fd, QFile::encodeName(folder.filePath(run)).constData(), RunEvents);
}

void RunsFolderWatch::Read() {
    // The events themselves say nothing a fresh look at the records would
    // not: they are drained, and the records read once they settle.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (!m_settle.isActive())
        m_settle.start();
}

} // namespace kelvora
