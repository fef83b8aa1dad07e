#pragma once

#include <QString>

#include <sys/types.h>

namespace kelvora {

// A file that holds a secret of this user's (the MQTT password, the web
// token), open for reading. It is read only when it is a regular file that
// belongs to this user and that its group and others can neither read nor
// write; anything else is refused with what to do about it. Opening never
// blocks (a FIFO in its place cannot hold the program), and the checks are
// made on the open file, so what is read is what was checked.
class PrivateFile {
public:
    enum class Links { Follow, Refuse };

    // `what` begins every error, with the quoted path after it: "The MQTT
    // password file".
    PrivateFile(const QString& path, const QString& what, Links links);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // -1 when the file was refused; Error() says why.
    int Fd() const { return m_fd; }
    // There is no file at the path at all (Error() is set too).
    bool Missing() const { return m_missing; }
    // Its size when it was checked.
    off_t Size() const { return m_size; }
    const QString& Error() const { return m_error; }

    // "<what> '<path>' <sentence>", for a refusal of the caller's own.
    QString Refusal(const QString& sentence) const;
    // "<what> '<path>' cannot be read: <errno's reason>."
    QString ReadFailure() const;

private:
    QString m_path;
    QString m_what;
    int m_fd = -1;
    bool m_missing = false;
    off_t m_size = 0;
    QString m_error;
};

} // namespace kelvora
