#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include <string>
#include <string_view>

namespace kelvora {

// A file that is only ever appended to: opened with O_APPEND, never
// truncated (but for the part of a line a failed Append leaves), each Append one write(2) with no
// buffering of our own, so what was appended survives the program being killed. Sync() puts it on
// the disk. It may be a regular file, a FIFO that a program reads, or a character device; nothing
// about it ever waits: a FIFO nobody reads is refused at Open, and one whose reader does not keep
// up fails an Append. A regular file is locked (flock) while it is open, so that a second writer is
// refused at Open instead of interleaving its lines.
class AppendOnlyFile {
public:
    AppendOnlyFile() = default;
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile&) = delete;
    AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

    // Opens `path` for appending, creating it (mode 0644 less the umask) and
    // its folders as needed. False with Error() set when it cannot.
    bool Open(const QString& path);
    bool IsOpen() const { return m_fd >= 0; }
    // The process that holds the lock, when the last Open failed for it and
    // the system says which.
    std::optional<std::int64_t> LockedBy() const { return m_lockedBy; }
    // What the file held when it was opened.
    bool WasEmpty() const { return m_wasEmpty; }
    // Its last byte was not a line end (a line cut short by someone else).
    bool EndsMidLine() const { return m_endsMidLine; }

    // Writes all of `bytes` (a whole line, or whole lines) at the end, in one
    // call unless the system takes fewer. False with Error() set when the
    // system refuses; a part written before it did is taken back off the end
    // of a regular file, so the file never ends in part of a line.
    bool Append(std::string_view bytes);
    // fdatasync when something was appended since the last sync. A file
    // that cannot be synced by its nature (a pipe, a device) counts as synced.
    bool Sync();
    bool Unsynced() const { return m_unsynced; }
    // Why the file written is no longer the one its path leads to, for a
    // regular file: "the file was deleted", "its folder was removed", "the
    // file was moved away", "the file was replaced"; nothing while it is.
    std::optional<QString> Vanished() const;
    // Successful syncs since the file was opened.
    int Syncs() const { return m_syncs; }
    void Close();

    // The system's reason for the last failure, as strerror gives it.
    const QString& Error() const { return m_error; }

private:
    bool Fail(int error);
    bool Fail(const std::string& reason);
    bool Fail(const QString& reason);
    // Fails with `reason`, after cutting the `written` bytes of a line that
    // did not go out whole off the end of the file.
    bool TakeBack(std::size_t written, const QString& reason);

    int m_fd = -1;
    QByteArray m_name;
    bool m_pipe = false;
    bool m_wasEmpty = false;
    bool m_endsMidLine = false;
    bool m_unsynced = false;
    std::optional<std::int64_t> m_lockedBy;
    int m_syncs = 0;
    QString m_error;
};

} // namespace kelvora
