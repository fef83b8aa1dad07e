#pragma once

#include "link/module_watch.h"
#include "link/serial/queued_callback.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QFileSystemWatcher;

namespace kelvora {

// Wakes the caller when the port path given with --port comes back: the path
// (a device node, or a symlink such as /dev/kelvora that udev removes and
// makes again) appears after being absent, or now leads to another file.
// Watches the path's directory through inotify, so waiting costs nothing,
// and compares the path's identity with the last one seen, so other changes
// in the directory (the rest of /dev) never wake the caller. When the
// directory itself goes (udev removes an empty /dev/serial/by-id), the
// nearest directory above it is watched until it is back.
//
// Not seen: a symlink left in place while the node it names is removed and
// made again, since nothing in the symlink's directory changes.
class PortPathWatch final : public ModuleWatch {
public:
    // `path`: the port path as given, absolute or relative to the working
    // directory.
    explicit PortPathWatch(std::string path);
    ~PortPathWatch() override;
    PortPathWatch(const PortPathWatch&) = delete;
    PortPathWatch& operator=(const PortPathWatch&) = delete;

    // Takes the path as it is now (present or absent) as the baseline.
    void Start(std::function<void()> maybeBack) override;
    void Stop() override;

private:
    // What the path is: its own directory entry (lstat, so a symlink made
    // again counts as new) and the file it resolves to (stat).
    struct Identity {
        bool Present = false;
        std::uint64_t EntryDevice = 0;
        std::uint64_t EntryInode = 0;
        std::uint64_t Device = 0;
        std::uint64_t Inode = 0;
        std::uint64_t Rdev = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity IdentityOf(const QString& path);

    void DirectoryChanged();
    void WatchNearestDirectory();

    QString m_path;
    QueuedCallback m_maybeBack;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    Identity m_seen;
};

} // namespace kelvora
