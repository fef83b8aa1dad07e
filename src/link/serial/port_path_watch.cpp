#include "link/serial/port_path_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

#include <utility>

namespace kelvora {

namespace {

// The directory holding `path`, or the nearest one above it that exists.
QString NearestDirectory(const QString& path) {
    QString directory = QFileInfo(path).absolutePath();
    while (!QFileInfo(directory).isDir()) {
        const QString above = QFileInfo(directory).absolutePath();
        if (above == directory)
            break;
        directory = above;
    }
    return directory;
}

} // namespace

PortPathWatch::PortPathWatch(std::string path) : m_path(QString::fromStdString(path)) {}

PortPathWatch::~PortPathWatch() {
    Stop();
}

PortPathWatch::Identity PortPathWatch::IdentityOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat entry {};
    struct stat target {};
    // A dangling symlink counts as absent: there is nothing to open.
    if (::lstat(name.constData(), &entry) != 0 || ::stat(name.constData(), &target) != 0)
        return {};
    return {true,
            static_cast<std::uint64_t>(entry.st_dev),
            static_cast<std::uint64_t>(entry.st_ino),
            static_cast<std::uint64_t>(target.st_dev),
            static_cast<std::uint64_t>(target.st_ino),
            static_cast<std::uint64_t>(target.st_rdev)};
}

void PortPathWatch::Start(std::function<void()> maybeBack) {
    Stop();
    m_maybeBack.Arm(std::move(maybeBack));
    m_watcher = std::make_unique<QFileSystemWatcher>();
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [this] { DirectoryChanged(); });
    WatchNearestDirectory();
    m_seen = IdentityOf(m_path);
}

void PortPathWatch::Stop() {
    m_maybeBack.Disarm();
    m_watcher.reset();
}

void PortPathWatch::WatchNearestDirectory() {
    const QString directory = NearestDirectory(m_path);
    const QStringList watched = m_watcher->directories();
    if (watched == QStringList{directory})
        return;
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watcher->addPath(directory);
}

void PortPathWatch::DirectoryChanged() {
    // The directory may have gone, or the path's own directory come back.
    // Watched again before the path is looked at, so nothing made in between
    // is missed.
    WatchNearestDirectory();
    const Identity now = IdentityOf(m_path);
    if (now == m_seen)
        return;
    m_seen = now;
    if (now.Present)
        m_maybeBack.Post();
}

} // namespace kelvora
