#pragma once

#include <string>
#include <utility>

namespace kelvora {

// A symbolic link at a fixed path to the current pseudo-terminal, so that a
// program told that path finds the module again after it comes back on a new
// terminal, as a udev symlink follows a replugged adapter. The link is
// replaced by renaming a new one over it, so a reader sees the old target or
// the new one, never a missing or half-made link.
class SlaveLink {
public:
    // With an empty path no link is kept and every call succeeds.
    explicit SlaveLink(std::string path) : m_path(std::move(path)) {}
    ~SlaveLink() { Remove(); }
    SlaveLink(const SlaveLink&) = delete;
    SlaveLink& operator=(const SlaveLink&) = delete;

    // Points the link at `target`, replacing an earlier symbolic link but
    // nothing else; on failure `error` says why.
    bool PointAt(const std::string& target, std::string& error);
    // Takes away the link placed here, unless something else has replaced it.
    void Remove();

private:
    std::string m_path;
    // Where the link placed here points; empty when there is none.
    std::string m_target;
};

} // namespace kelvora
