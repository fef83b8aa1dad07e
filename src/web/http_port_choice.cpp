/*
 * Binds the page's listener at the port asked for or, when that one is held by another Kelvora of
 * the user, at the first free port after it. One file lock covers all the tries and is let go when
 * the function returns. The result has either Listening set, with a Note when the port moved, or
 * an Error.
 */
#include "web/http_port_choice.h"

#include <QFile>
#include <QTcpServer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kelvora {

namespace {

// The lock around the tries, released with its descriptor.
class TriesLock {
public:
    explicit TriesLock(const QString& path) {
        if (path.isEmpty())
            return;
        // When the file cannot be opened, m_fd stays negative and the tries go on without a lock.
        // O_CLOEXEC matters: a program started meanwhile would inherit the descriptor and keep the
        // lock held.
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        // Held only around bind and listen by whoever has it.
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TriesLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    TriesLock(const TriesLock&) = delete;
    TriesLock& operator=(const TriesLock&) = delete;

private:
    int m_fd = -1;
};

QString CannotListen(const ListenAddress& address, const QString& why) {
    return QStringLiteral("--http %1: cannot listen: %2").arg(address.Text(), why);
}

} // namespace

HttpPortChoice ListenForPage(QTcpServer& listener, const ListenAddress& address,
                             const HttpPortRules& rules) {
    HttpPortChoice choice;
    const TriesLock lock(rules.LockPath);
    if (listener.listen(address.Host, address.Port)) {
        choice.Listening = true;
        return choice;
    }
    // Port 0 names no port to count on from, so its failure ends here whatever the reason.
    if (listener.serverError() != QAbstractSocket::AddressInUseError || address.Port == 0) {
        choice.Error = CannotListen(address, listener.errorString());
        return choice;
    }
    const std::optional<QString> holder =
        rules.KelvoraOn ? rules.KelvoraOn(address.Port) : std::nullopt;
    if (!holder) {
        choice.Error = CannotListen(
            address, QStringLiteral("the port is in use by another program (no Kelvora of yours "
                                    "holds it); give another with --http HOST:PORT"));
        return choice;
    }
    // Whoever holds a port on the way, the next free one is taken.
    for (int step = 1; step <= rules.Tries && address.Port + step <= 65535; ++step) {
        // Asked for 8250 with 100 tries, this runs from 8251 to 8350; asked for 65530, it stops at
        // 65535, so the cast loses nothing.
        const auto port = static_cast<quint16>(address.Port + step);
        if (listener.listen(address.Host, port)) {
            choice.Listening = true;
            choice.Note = QStringLiteral("--http %1: the port is taken by %2; the page is on "
                                         "port %3 instead")
                              .arg(address.Text(), *holder)
                              .arg(port);
            return choice;
        }
        // Only a port in use is passed over; any other failure would likely meet the next port
        // too, and is told with the port just tried.
        if (listener.serverError() != QAbstractSocket::AddressInUseError) {
            choice.Error = CannotListen(ListenAddress{address.Host, port}, listener.errorString());
            return choice;
        }
    }
    choice.Error = CannotListen(address, QStringLiteral("the port is taken by %1, and none of the "
                                                        "%2 ports after it is free")
                                             .arg(*holder)
                                             .arg(rules.Tries));
    return choice;
}

} // namespace kelvora
